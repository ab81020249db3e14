// The text of a number: seven significant digits rounded half up from the
// float's exact value, laid out in fixed or exponent notation.
#include "console/screen/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kb {
namespace {

constexpr int significantDigits = 7;
constexpr std::uint32_t digitLimit = 10'000'000;  // 10^significantDigits

// The first eight significant digits of the exact value (cut, not rounded),
// as a whole number in 10'000'000..99'999'999, and the power of ten of the
// first one. The eighth digit alone decides the rounding.
struct LeadingDigits {
  std::uint32_t digits = 0;
  int exponent = 0;
};

constexpr int keptDigits = significantDigits + 1;

// A float's decimal expansion has at most 113 significant digits, so 120 of
// them from std::to_chars are the exact value and nothing in the first eight
// has been rounded.
LeadingDigits leadingDigits(float magnitude) {
  char buffer[136];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(magnitude), std::chars_format::scientific, 119);
  // "d.ddd...e±xx", the exponent always with its sign.
  LeadingDigits leading{static_cast<std::uint32_t>(buffer[0] - '0'), 0};
  for (int i = 2; i <= keptDigits; ++i) {
    leading.digits = leading.digits * 10 + static_cast<std::uint32_t>(buffer[i] - '0');
  }
  const char* at = buffer + 2 + 119 + 1;  // past the digits and the 'e'
  const bool negative = *at++ == '-';
  int exponent = 0;
  for (; at != result.ptr; ++at) exponent = exponent * 10 + (*at - '0');
  leading.exponent = negative ? -exponent : exponent;
  return leading;
}

// Writes the text into a fixed buffer; the longest magnitude is
// "1.234567E+07", so with the sign and the trailing space every text fits in
// a std::string's inline storage.
class TextBuilder {
 public:
  void put(char c) { text_[length_++] = c; }
  void put(const char* first, const char* last) {
    while (first != last) put(*first++);
  }
  void putZeros(int count) {
    for (int i = 0; i < count; ++i) put('0');
  }
  void put(const char* word) {
    while (*word != '\0') put(*word++);
  }
  std::string text() const { return std::string(text_, length_); }

 private:
  char text_[24] = {};
  std::size_t length_ = 0;
};

void putMagnitude(TextBuilder& text, float magnitude) {
  if (magnitude == 0) {
    text.put('0');
    return;
  }

  const LeadingDigits leading = leadingDigits(magnitude);
  std::uint32_t digits = leading.digits / 10;
  int leadingExponent = leading.exponent;
  if (leading.digits % 10 >= 5) ++digits;
  if (digits == digitLimit) {  // 9999999 rounded up into a new leading digit
    digits /= 10;
    ++leadingExponent;
  }

  int count = significantDigits;
  while (digits % 10 == 0) {
    digits /= 10;
    --count;
  }
  char buffer[8];
  std::to_chars(buffer, buffer + sizeof buffer, digits);

  // The magnitude is digits * 10^exponent; pointPosition counts the digits
  // before the point (zero or less when the point comes first).
  const int exponent = leadingExponent - count + 1;
  const int pointPosition = exponent + count;

  if (std::abs(exponent) <= significantDigits && pointPosition <= significantDigits) {
    if (pointPosition >= count) {
      text.put(buffer, buffer + count);
      text.putZeros(exponent);
    } else if (pointPosition > 0) {
      text.put(buffer, buffer + pointPosition);
      text.put('.');
      text.put(buffer + pointPosition, buffer + count);
    } else {
      text.put('.');
      text.putZeros(-pointPosition);
      text.put(buffer, buffer + count);
    }
    return;
  }

  text.put(buffer[0]);
  if (count > 1) {
    text.put('.');
    text.put(buffer + 1, buffer + count);
  }
  text.put('E');
  text.put(leadingExponent < 0 ? '-' : '+');
  // Floats reach from 1.4E-45 to 3.4E+38: always two digits.
  const int shownExponent = std::abs(leadingExponent);
  text.put(static_cast<char>('0' + shownExponent / 10));
  text.put(static_cast<char>('0' + shownExponent % 10));
}

}  // namespace

std::string formatNumber(float x) {
  TextBuilder text;
  // Negative zero has its sign bit set but prints like zero.
  text.put(x < 0 ? '-' : ' ');
  // The game never produces these; they get a readable word rather than
  // digits of a value that does not exist.
  if (std::isnan(x)) {
    text.put("NaN");
  } else if (std::isinf(x)) {
    text.put("Inf");
  } else {
    putMagnitude(text, std::fabs(x));
  }
  text.put(' ');
  return text.text();
}

}  // namespace kb
