// The random generator: its known sequence, its range and its reseeding.
#include "console/random.h"

#include <gtest/gtest.h>

#include "console/screen/number_format.h"

namespace kb {
namespace {

TEST(Random, FirstValuesAfterStart) {
  Random random;
  EXPECT_EQ(formatNumber(random.next()), " .7055475 ");
  EXPECT_EQ(formatNumber(random.next()), " .533424 ");
  EXPECT_EQ(formatNumber(random.next()), " .5795186 ");
}

TEST(Random, ValuesStayBelowOneOverTheWholePeriod) {
  Random random;
  float lowest = 1, highest = 0;
  for (int i = 0; i < (1 << 24); ++i) {
    const float value = random.next();
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_LT(highest, 1.0f);
  EXPECT_EQ(highest, 1.0f - 1.0f / 16777216.0f);
}

TEST(Random, ReseedingInTheSameHundredthRepeatsTheSequence) {
  Random first, second;
  first.next();  // different low bytes are kept, so start both alike
  second.next();
  first.reseed(TimeOfDay{4567890});
  second.reseed(TimeOfDay{4567890});
  EXPECT_EQ(first.next(), second.next());

  Random later;
  later.next();
  later.reseed(TimeOfDay{4567891});
  Random again;
  again.next();
  again.reseed(TimeOfDay{4567890});
  EXPECT_NE(later.state(), again.state());
}

TEST(Random, ReseedKeepsTheLowByteAndReplacesTheRest) {
  Random random;
  random.next();
  const auto lowByte = random.state() & 0xFF;
  // 12:00:00.00 is 43200 s: as a double 0x40E5180000000000, whose words
  // 0x1800 (bytes 4-5) and 0x40E5 (bytes 6-7) give 0x58E5.
  random.reseed(TimeOfDay{4320000});
  EXPECT_EQ(random.state(), (0x58E5u << 8) | lowByte);
}

}  // namespace
}  // namespace kb
