// Code page 437: the character set of the game's screen and of the player log.
// Texts inside the game are byte strings of CP437 codes; the source writes them
// as readable UTF-8 and converts them once with toCp437 or the _cp437 literal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// Codes 0-31 and 127 show glyphs, not control codes; 0 gets a visible
// symbol of its own so that every code stays distinguishable on the screen.
inline constexpr std::array<char32_t, 256> cp437Glyphs = {
    U'\u2400', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',  U'◘', U'○', U'◙', U'♂', U'♀',  U'♪', U'♫', U'☼',
    U'►',      U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',  U'↑', U'↓', U'→', U'←', U'∟',  U'↔', U'▲', U'▼',
    U' ',      U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',  U'-', U'.', U'/',
    U'0',      U'1', U'2', U'3', U'4', U'5', U'6', U'7',  U'8', U'9', U':', U';', U'<',  U'=', U'>', U'?',
    U'@',      U'A', U'B', U'C', U'D', U'E', U'F', U'G',  U'H', U'I', U'J', U'K', U'L',  U'M', U'N', U'O',
    U'P',      U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',      U'a', U'b', U'c', U'd', U'e', U'f', U'g',  U'h', U'i', U'j', U'k', U'l',  U'm', U'n', U'o',
    U'p',      U'q', U'r', U's', U't', U'u', U'v', U'w',  U'x', U'y', U'z', U'{', U'|',  U'}', U'~', U'⌂',
    U'Ç',      U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',  U'ê', U'ë', U'è', U'ï', U'î',  U'ì', U'Ä', U'Å',
    U'É',      U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',  U'ÿ', U'Ö', U'Ü', U'¢', U'£',  U'¥', U'₧', U'ƒ',
    U'á',      U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼',  U'¡', U'«', U'»',
    U'░',      U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',  U'╕', U'╣', U'║', U'╗', U'╝',  U'╜', U'╛', U'┐',
    U'└',      U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',  U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧',
    U'╨',      U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',  U'╪', U'┘', U'┌', U'█', U'▄',  U'▌', U'▐', U'▀',
    U'α',      U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',  U'Φ', U'Θ', U'Ω', U'δ', U'∞',  U'φ', U'ε', U'∩',
    U'≡',      U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',  U'°', U'∙', U'·', U'√', U'ⁿ',  U'²', U'■', U'\u00A0',
};

// The Unicode code point of the glyph of a CP437 code.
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

// Compile-time conversion of the game's literal texts: "╔══"_cp437 is a
// std::string_view of CP437 bytes with static storage, so a text is converted
// once, by the compiler, however often it is drawn. A character without a
// CP437 code, or malformed UTF-8, does not compile.
namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
};

// Never longer than the UTF-8 it came from.
template <std::size_t N>
struct Cp437Bytes {
  std::array<char, N> bytes{};
  std::size_t size = 0;
};

consteval std::uint8_t literalCode(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  for (std::size_t code = 128; code < cp437Glyphs.size(); ++code)
    if (cp437Glyphs[code] == codePoint) return static_cast<std::uint8_t>(code);
  throw "a character without a code-page-437 code in a game text";
}

template <std::size_t N>
consteval Cp437Bytes<N> convertLiteral(const char (&text)[N]) {
  Cp437Bytes<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > N - 1) throw "malformed UTF-8 in a game text";
    char32_t codePoint = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) throw "malformed UTF-8 in a game text";
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    i += length;
    out.bytes[out.size++] = static_cast<char>(literalCode(codePoint));
  }
  return out;
}

template <Utf8Literal literal>
inline constexpr auto cp437Storage = convertLiteral(literal.text);

}  // namespace detail

namespace literals {
template <detail::Utf8Literal literal>
constexpr std::string_view operator""_cp437() {
  return {detail::cp437Storage<literal>.bytes.data(), detail::cp437Storage<literal>.size};
}
}  // namespace literals

}  // namespace kb
