// The number text: layout of fixed and exponent notation, half-up rounding of
// the exact value, and a sweep against an independent exact expansion.
#include "console/screen/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace kb {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

void expectTexts(std::initializer_list<FormatCase> cases) {
  for (const FormatCase& item : cases) {
    EXPECT_EQ(formatNumber(item.value), item.text) << "for " << static_cast<double>(item.value);
  }
}

TEST(FormatNumber, SignPositionAndTrailingSpace) {
  expectTexts({
      {100.0f, " 100 "},
      {-5.0f, "-5 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {0.5f, " .5 "},
      {-0.75f, "-.75 "},
      {-12345678.0f, "-1.234568E+07 "},
  });
}

TEST(FormatNumber, FixedNotationUpToSevenDigitsEitherSideOfThePoint) {
  expectTexts({
      {19.6f, " 19.6 "},
      {1.0f / 3, " .3333333 "},
      {2.0f / 3, " .6666667 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {1200000.0f, " 1200000 "},
      {123456.7f, " 123456.7 "},
      {0.0000001f, " .0000001 "},
      {0.0000012f, " .0000012 "},
      {0.001f, " .001 "},
  });
}

TEST(FormatNumber, ExponentNotationBeyondSevenDigits) {
  expectTexts({
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {20000000.0f, " 2E+07 "},
      {1.5e10f, " 1.5E+10 "},
      {1e20f, " 1E+20 "},
      {0.00000015f, " 1.5E-07 "},
      {0.00000001f, " 1E-08 "},
      {1.2345e-7f, " 1.2345E-07 "},
      {1e-10f, " 1E-10 "},
      {3.4e38f, " 3.4E+38 "},  // 3.3999999521...E+38
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {std::numeric_limits<float>::min(), " 1.175494E-38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  });
}

TEST(FormatNumber, RoundsHalfUpOnTheExactValue) {
  expectTexts({
      // Exact ties: round-half-even would go down on each of these.
      {1234566.5f, " 1234567 "},
      {12345665.0f, " 1.234567E+07 "},
      {1234.5625f, " 1234.563 "},
      {1234567.5f, " 1234568 "},
      // Just below a tie in the exact value, however close its decimal reads.
      {0.99999996f, " .9999999 "},
  });
}

TEST(FormatNumber, RoundingCarriesIntoANewLeadingDigit) {
  expectTexts({
      {0.01f, " .01 "},     // 0.00999999977648...
      {1e-5f, " .00001 "},  // 0.00000999999974737...
      {9999999.5f, " 1E+07 "},
      {1e-6f, " .000001 "},  // 9.99999997...E-07
      {1e11f, " 1E+11 "},    // 99999997952
      {0.1f, " .1 "},
  });
}

TEST(FormatNumber, NonFiniteValuesGiveAWord) {
  EXPECT_EQ(formatNumber(std::numeric_limits<float>::infinity()), " Inf ");
  EXPECT_EQ(formatNumber(-std::numeric_limits<float>::infinity()), "-Inf ");
  EXPECT_EQ(formatNumber(std::numeric_limits<float>::quiet_NaN()), " NaN ");
}

// The shown value as its significant digits and the power of ten of the
// first one, read back from either notation.
struct ShownValue {
  std::string digits;
  int leadingExponent = 0;
};

ShownValue readShown(std::string_view text) {
  const auto exponentAt = text.find('E');
  const std::string_view mantissa = text.substr(0, exponentAt);
  const int shift = exponentAt == std::string_view::npos ? 0 : std::stoi(std::string(text.substr(exponentAt + 1)));
  const auto pointAt = mantissa.find('.');
  int beforePoint = static_cast<int>(pointAt == std::string_view::npos ? mantissa.size() : pointAt);
  ShownValue shown;
  for (const char c : mantissa) {
    if (c != '.') shown.digits += c;
  }
  const auto firstNonZero = shown.digits.find_first_not_of('0');
  shown.digits.erase(0, firstNonZero);
  beforePoint -= static_cast<int>(firstNonZero);
  shown.digits.erase(shown.digits.find_last_not_of('0') + 1);
  shown.leadingExponent = beforePoint - 1 + shift;
  return shown;
}

// Seven digits rounded half up from printf's exact expansion (121
// significant digits cover every float).
ShownValue expectedShown(float magnitude) {
  char expansion[160];
  std::snprintf(expansion, sizeof expansion, "%.120e", static_cast<double>(magnitude));
  std::string digits(1, expansion[0]);
  digits.append(expansion + 2, 6);
  int leadingExponent = std::atoi(std::strchr(expansion, 'e') + 1);
  if (expansion[8] >= '5') {
    int at = 6;
    while (at >= 0 && digits[static_cast<std::size_t>(at)] == '9') digits[static_cast<std::size_t>(at--)] = '0';
    if (at < 0) {
      digits = "1";
      ++leadingExponent;
    } else {
      ++digits[static_cast<std::size_t>(at)];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, leadingExponent};
}

TEST(FormatNumber, AgreesWithAnExactExpansionAcrossTheWholeRange) {
  // A prime stride visits every binade, denormals included, with varied
  // mantissas.
  for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 9973) {
    const float value = std::bit_cast<float>(bits);
    const std::string text = formatNumber(-value);
    ASSERT_GE(text.size(), 3u);
    ASSERT_EQ(text.front(), '-');
    ASSERT_EQ(text.back(), ' ');
    const ShownValue shown = readShown(std::string_view(text).substr(1, text.size() - 2));
    const ShownValue expected = expectedShown(value);
    ASSERT_EQ(shown.digits, expected.digits) << text << " for bits " << bits;
    ASSERT_EQ(shown.leadingExponent, expected.leadingExponent) << text << " for bits " << bits;
  }
}

}  // namespace
}  // namespace kb
