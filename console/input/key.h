// A key as the game reads it: one CP437 character, or code 0 followed by the
// scan code of a key that has no character (cursor and function keys).
#pragma once

#include <cstdint>
#include <string>

namespace kb {

enum class ScanCode : std::uint8_t {
  shiftTab = 15,
  f1 = 59,
  f2 = 60,
  f3 = 61,
  f4 = 62,
  f5 = 63,
  f6 = 64,
  f7 = 65,
  f8 = 66,
  f9 = 67,
  f10 = 68,
  home = 71,
  up = 72,
  pageUp = 73,
  left = 75,
  keypadFive = 76,
  right = 77,
  end = 79,
  down = 80,
  pageDown = 81,
  insert = 82,
  del = 83,
  f11 = 133,
  f12 = 134,
  // A key without a scan code of its own (F13 and up) or a key sequence this
  // program does not know. No other key has this code, so no screen's list
  // of answers holds it: it ends a wait for any key and is ignored everywhere
  // else.
  unknown = 255,
};

namespace codes {
inline constexpr std::uint8_t ctrlC = 3;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t lineFeed = 10;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t ctrlZ = 26;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t del = 127;
}  // namespace codes

class Key {
 public:
  // The empty key: nothing was waiting.
  constexpr Key() = default;

  static constexpr Key character(std::uint8_t code) { return Key(Kind::character, code); }
  static constexpr Key extended(ScanCode scan) { return Key(Kind::extended, static_cast<std::uint8_t>(scan)); }

  constexpr bool empty() const { return kind_ == Kind::none; }
  constexpr bool isExtended() const { return kind_ == Kind::extended; }
  // The character code, or the scan code of an extended key.
  constexpr std::uint8_t code() const { return code_; }

  // The key as the game's string: "", one character, or code 0 and the scan code.
  std::string text() const {
    switch (kind_) {
      case Kind::none: return {};
      case Kind::character: return std::string(1, static_cast<char>(code_));
      case Kind::extended: return std::string{'\0', static_cast<char>(code_)};
    }
    return {};
  }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  enum class Kind : std::uint8_t { none, character, extended };
  constexpr Key(Kind kind, std::uint8_t code) : kind_(kind), code_(code) {}
  Kind kind_ = Kind::none;
  std::uint8_t code_ = 0;
};

namespace keys {
inline constexpr Key enter = Key::character(codes::enter);
inline constexpr Key escape = Key::character(codes::escape);
inline constexpr Key backspace = Key::character(codes::backspace);
}  // namespace keys

}  // namespace kb
