// The CP437 glyph table and the literal conversion.
#include "console/screen/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace kb {
namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack) {
  std::set<std::string> glyphs;
  for (int code = 0; code < 256; ++code) {
    const std::string utf8 = cp437ToUtf8(static_cast<std::uint8_t>(code));
    glyphs.insert(utf8);
    if (code >= 32 && code != 127) {
      EXPECT_EQ(toCp437(utf8), std::string(1, static_cast<char>(code))) << code;
    }
  }
  EXPECT_EQ(glyphs.size(), 256u);
}

TEST(Cp437, MenuCharactersConvertToTheirCodes) {
  using namespace literals;
  EXPECT_EQ("Ω"_cp437, "\xEA");
  EXPECT_EQ("Σ"_cp437, "\xE4");
  EXPECT_EQ("ƒ"_cp437, "\x9F");
  EXPECT_EQ("╔═╗║╚╝╦╩"_cp437, "\xC9\xCD\xBB\xBA\xC8\xBC\xCB\xCA");
  EXPECT_EQ("⌠⌡ª¥"_cp437, "\xF4\xF5\xA6\x9D");
  EXPECT_EQ("plain"_cp437, "plain");
}

TEST(Cp437, LookAlikesMapToTheGreekLetters) {
  EXPECT_EQ(unicodeToCp437(U'\u2126'), 234);  // ohm sign
  EXPECT_EQ(unicodeToCp437(U'\u03A9'), 234);
  EXPECT_EQ(unicodeToCp437(U'€'), std::nullopt);
}

TEST(Cp437, TextOutsideTheCodePageIsRejected) {
  EXPECT_THROW(toCp437("€"), std::invalid_argument);
  EXPECT_THROW(toCp437("\xC3"), std::invalid_argument);
}

}  // namespace
}  // namespace kb
