// Reading one number or one text item from a typed line: signs, points,
// exponents, &H and &O constants and type suffixes, and the conversions of
// a value to a whole number.
#include "console/input/item_parser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace kb {
namespace {

using Status = NumberItem::Status;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int octalDigitValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

NumberItem withStatus(Status status) { return NumberItem{status, 0}; }

NumberItem validValue(double value) {
  // A negative zero ("-0") is stored as a plain zero.
  if (value == 0) value = 0;
  return NumberItem{Status::valid, static_cast<float>(value)};
}

// Walks the line one byte at a time.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}
  bool atEnd() const { return at_ == line_.size(); }
  char peek() const { return atEnd() ? '\0' : line_[at_]; }
  void skip() { ++at_; }
  bool take(char c) {
    if (atEnd() || line_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool takeEither(char upper, char lower) { return take(upper) || take(lower); }
  std::string_view rest() const { return line_.substr(at_); }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// A "&H" or "&O" constant as its bits, before choosing how wide it is.
struct RadixConstant {
  bool present = false;  // at least one digit was read
  bool tooWide = false;  // more than 32 bits
  std::uint32_t bits = 0;
};

RadixConstant readRadixConstant(Cursor& cursor) {
  // "&H" is hexadecimal; "&O" and a bare "&" are octal.
  const bool hexadecimal = cursor.takeEither('H', 'h');
  if (!hexadecimal) cursor.takeEither('O', 'o');
  const int radix = hexadecimal ? 16 : 8;
  RadixConstant constant;
  std::uint64_t value = 0;
  while (true) {
    const int digit = hexadecimal ? hexDigitValue(cursor.peek()) : octalDigitValue(cursor.peek());
    if (digit < 0) break;
    cursor.skip();
    constant.present = true;
    // Once past 32 bits the constant is too wide whatever follows; keep
    // reading only to find where it ends.
    if (!constant.tooWide) {
      value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
      constant.tooWide = value > 0xFFFF'FFFFu;
    }
  }
  constant.bits = static_cast<std::uint32_t>(value);
  return constant;
}

// A decimal number as its significant digits (no leading or trailing zeros)
// and the power of ten of the last one: value = digits * 10^scale.
struct DecimalConstant {
  bool present = false;  // the mantissa had at least one digit
  std::string digits;
  std::int64_t scale = 0;
};

// Exponents beyond this are far outside a single either way; clamping keeps
// the arithmetic on them in range however long the typed exponent is.
constexpr std::int64_t exponentClamp = 1'000'000'000;

// Returns false when the exponent marker has no digits after it ("1e").
bool readDecimalConstant(Cursor& cursor, DecimalConstant& constant) {
  std::int64_t fractionDigits = 0;
  std::int64_t droppedZeros = 0;  // trailing zeros held back from digits
  const auto readDigits = [&](bool afterPoint) {
    while (isDecimalDigit(cursor.peek())) {
      const char digit = cursor.peek();
      cursor.skip();
      constant.present = true;
      if (afterPoint) ++fractionDigits;
      if (digit == '0') {
        if (!constant.digits.empty()) ++droppedZeros;
        continue;
      }
      constant.digits.append(static_cast<std::size_t>(droppedZeros), '0');
      droppedZeros = 0;
      constant.digits += digit;
    }
  };
  readDigits(false);
  if (cursor.take('.')) readDigits(true);
  if (!constant.present) return true;

  std::int64_t exponent = 0;
  // "D" marks the exponent just as "E" does; the value is the same.
  if (cursor.takeEither('E', 'e') || cursor.takeEither('D', 'd')) {
    const bool negative = cursor.take('-');
    if (!negative) cursor.take('+');
    if (!isDecimalDigit(cursor.peek())) return false;
    while (isDecimalDigit(cursor.peek())) {
      if (exponent < exponentClamp) exponent = exponent * 10 + (cursor.peek() - '0');
      cursor.skip();
    }
    if (negative) exponent = -exponent;
  }
  constant.scale = exponent - fractionDigits + droppedZeros;
  return true;
}

NumberItem decimalValue(const DecimalConstant& constant, bool negative) {
  if (constant.digits.empty()) return validValue(0);
  // The power of ten of the first digit settles the far cases without
  // handing absurd exponents to the conversion.
  const std::int64_t leadingExponent = constant.scale + static_cast<std::int64_t>(constant.digits.size()) - 1;
  if (leadingExponent > 39) return withStatus(Status::overflow);
  if (leadingExponent < -46) return validValue(0);  // below half the smallest subnormal

  std::string text = negative ? "-" : "";
  text += constant.digits;
  text += 'e';
  text += std::to_string(constant.scale);
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large is an error; too small to hold is simply zero.
    return leadingExponent >= 0 ? withStatus(Status::overflow) : validValue(0);
  }
  return validValue(static_cast<double>(value));
}

// The conversion to a whole number rounds to the nearest one and a half to
// the even one (2.5 gives 2, 3.5 gives 4).
double roundHalfToEven(double value) {
  const double below = std::floor(value);
  const double above = below + 1;
  const double part = value - below;
  if (part < 0.5) return below;
  if (part > 0.5) return above;
  return std::fmod(below, 2) == 0 ? below : above;
}

}  // namespace

NumberItem parseNumberItem(std::string_view line) {
  Cursor cursor(line);
  while (isBlank(cursor.peek())) cursor.skip();
  if (cursor.atEnd()) return validValue(0);

  // A sign is accepted before "&H"/"&O" too and negates the converted
  // constant, so "-&H10" is -16 and "-&HFFFF" is 1.
  const bool negative = cursor.take('-');
  if (!negative) cursor.take('+');

  const bool radix = cursor.take('&');
  RadixConstant radixConstant;
  DecimalConstant decimalConstant;
  if (radix) {
    radixConstant = readRadixConstant(cursor);
    if (!radixConstant.present) return withStatus(Status::invalid);
  } else if (!readDecimalConstant(cursor, decimalConstant) || !decimalConstant.present) {
    return withStatus(Status::invalid);
  }

  char suffix = '\0';
  if (const char c = cursor.peek(); c == '!' || c == '#' || c == '%' || c == '&') {
    suffix = c;
    cursor.skip();
  }
  // The whole line must be a number before its value is judged, so "1E+39x"
  // is invalid rather than an overflow.
  if (cursor.rest().find_first_not_of(' ') != std::string_view::npos) return withStatus(Status::invalid);

  NumberItem item;
  if (radix) {
    // Up to 16 bits the constant is a signed 16-bit integer ("&HFFFF" is -1),
    // up to 32 bits a signed 32-bit one. A "&" suffix asks for the long form
    // straight away, so "&HFFFF&" is 65535, and a "%"
    // suffix allows no more than 16 bits.
    if (radixConstant.tooWide || (suffix == '%' && radixConstant.bits > 0xFFFFu)) {
      return withStatus(Status::overflow);
    }
    const bool word = radixConstant.bits <= 0xFFFFu && suffix != '&';
    const std::int64_t value = word ? std::int64_t{static_cast<std::int16_t>(radixConstant.bits)}
                                    : std::int64_t{static_cast<std::int32_t>(radixConstant.bits)};
    item = validValue(static_cast<double>(negative ? -value : value));
  } else {
    item = decimalValue(decimalConstant, negative);
    if (item.status != Status::valid) return item;
  }

  // "%" and "&" make the value an integer of their width; "!" and "#" leave
  // the single as it is.
  if (suffix == '%' || suffix == '&') {
    const double whole = roundHalfToEven(static_cast<double>(item.value));
    const double lowest = suffix == '%' ? -32768.0 : -2147483648.0;
    const double highest = suffix == '%' ? 32767.0 : 2147483647.0;
    if (whole < lowest || whole > highest) return withStatus(Status::overflow);
    item = validValue(whole);
  }
  return item;
}

std::optional<std::string> parseTextItem(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string();
  std::string_view rest = line.substr(start);

  if (rest.front() == '"') {
    rest.remove_prefix(1);
    const std::size_t closing = rest.find('"');
    // An unclosed quote runs to the end of the line, spaces and all.
    if (closing == std::string_view::npos) return std::string(rest);
    if (rest.find_first_not_of(' ', closing + 1) != std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(0, closing));
  }

  // An unquoted comma would separate two items where one is asked for.
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, rest.find_last_not_of(' ') + 1));
}

}  // namespace kb
