// Code page 437: the character set of the game's screen and of the player log.
// Texts inside the game are byte strings of CP437 codes; the source writes them
// as readable UTF-8 and converts them once with toCp437 or the _cp437 literal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// The Unicode code point of the glyph the PC showed for a CP437 code.
char32_t cp437ToUnicode(std::uint8_t code);

// The CP437 code whose glyph is the given code point, if there is one. Besides
// the table's own glyphs, a few look-alikes that keyboards and pastes produce
// (the ohm sign for Omega, the n-ary sum for Sigma, ...) are accepted.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// The UTF-8 bytes of the glyph of a CP437 code.
std::string cp437ToUtf8(std::uint8_t code);
std::string cp437ToUtf8(std::string_view cp437Text);

// Converts UTF-8 text to CP437. A character without a CP437 code, or malformed
// UTF-8, is a programming error in a literal and throws std::invalid_argument.
std::string toCp437(std::string_view utf8Text);

namespace literals {
inline std::string operator""_cp437(const char* text, std::size_t length) {
  return toCp437(std::string_view(text, length));
}
}  // namespace literals

}  // namespace kb
