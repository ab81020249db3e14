// The 24-bit generator and its reseeding from the clock.
#include "console/random.h"

#include <bit>
#include <cstring>

namespace kb {

float Random::next() {
  state_ = static_cast<std::uint32_t>((std::uint64_t{state_} * multiplier + increment) & mask);
  return static_cast<float>(state_) / 16777216.0f;
}

void Random::reseed(TimeOfDay time) {
  // The time is held as a single (seconds with hundredths) and then widened.
  const float seconds = static_cast<float>(static_cast<double>(time.hundredths) / 100.0);
  const double widened = seconds;
  static_assert(std::endian::native == std::endian::little, "the seed takes bytes in little-endian order");
  unsigned char bytes[8];
  std::memcpy(bytes, &widened, sizeof bytes);
  const auto word45 = static_cast<std::uint32_t>(bytes[4] | (bytes[5] << 8));
  const auto word67 = static_cast<std::uint32_t>(bytes[6] | (bytes[7] << 8));
  state_ = (state_ & 0xFFu) | (((word45 ^ word67) & 0xFFFFu) << 8);
}

}  // namespace kb
