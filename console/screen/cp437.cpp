// The CP437 glyph table and the conversions between it and UTF-8.
#include "console/screen/cp437.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

namespace kb {
namespace {

const std::unordered_map<char32_t, std::uint8_t>& reverseTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    for (std::size_t code = 0; code < cp437Glyphs.size(); ++code) {
      map.emplace(cp437Glyphs[code], static_cast<std::uint8_t>(code));
    }
    // Control codes typed or pasted as themselves.
    for (char32_t control = 0; control < 32; ++control) {
      map.emplace(control, static_cast<std::uint8_t>(control));
    }
    map.emplace(U'\x7f', std::uint8_t{127});
    // Look-alikes: the code page's Greek letters double as these symbols.
    map.emplace(U'\u2126', std::uint8_t{234});  // ohm sign
    map.emplace(U'\u2211', std::uint8_t{228});  // n-ary summation
    map.emplace(U'\u03B2', std::uint8_t{225});  // Greek small beta
    map.emplace(U'\u03BC', std::uint8_t{230});  // Greek small mu
    map.emplace(U'\u2205', std::uint8_t{237});  // empty set
    map.emplace(U'\u2208', std::uint8_t{238});  // element of
    map.emplace(U'\u03F5', std::uint8_t{238});  // lunate epsilon
    map.emplace(U'\u2219', std::uint8_t{249});  // bullet operator
    return map;
  }();
  return table;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return cp437Glyphs[code]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
  const auto& table = reverseTable();
  if (auto found = table.find(codePoint); found != table.end()) return found->second;
  return std::nullopt;
}

std::string cp437ToUtf8(std::uint8_t code) {
  std::string out;
  appendUtf8(out, cp437Glyphs[code]);
  return out;
}

std::string cp437ToUtf8(std::string_view cp437Text) {
  std::string out;
  out.reserve(cp437Text.size());
  for (char c : cp437Text) appendUtf8(out, cp437Glyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string toCp437(std::string_view utf8Text) {
  std::string out;
  out.reserve(utf8Text.size());
  std::size_t i = 0;
  while (i < utf8Text.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8Text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > utf8Text.size()) {
      throw std::invalid_argument("malformed UTF-8 in a game text");
    }
    char32_t codePoint = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8Text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) throw std::invalid_argument("malformed UTF-8 in a game text");
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    // ASCII maps to itself; everything else must be one of the code page's glyphs.
    if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
      continue;
    }
    const auto code = unicodeToCp437(codePoint);
    if (!code) throw std::invalid_argument("character without a code-page-437 code in a game text");
    out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace kb
