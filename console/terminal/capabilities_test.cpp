// What the game knows of its terminal: what a terminal's terminfo entry says
// of it, what it is taken to be without one, and the readers of its answers.
#include "console/terminal/capabilities.h"

#include <gtest/gtest.h>

#include <string>

namespace kb {
namespace {

TEST(TerminalCapabilities, TerminfoTellsTheEraseRepeatAndColoursAndNoEntryMeansBceWithoutRepeat) {
  struct Case {
    const char* name;  // nullptr: TERM unset
    BackgroundErase erase;
    CharacterRepeat repeat;
    int colours;
  };
  constexpr auto bce = BackgroundErase::currentColour;
  constexpr auto noBce = BackgroundErase::terminalDefault;
  constexpr auto rep = CharacterRepeat::present;
  constexpr auto noRep = CharacterRepeat::absent;
  // The entries of Debian's ncurses-base, which every system has.
  const Case cases[] = {
      {"xterm", bce, rep, 8},
      {"xterm-256color", bce, rep, 256},
      {"ansi", noBce, rep, 8},
      {"linux", bce, noRep, 8},
      {"screen", noBce, noRep, 8},
      {"vt100", noBce, noRep, 0},
      {nullptr, bce, noRep, 8},
      {"", bce, noRep, 8},
      {"no-such-terminal", bce, noRep, 8},
      {"../../etc/passwd", bce, noRep, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(unset)");
    const TerminalCapabilities capabilities = capabilitiesFromTerminfo(c.name);
    EXPECT_EQ(capabilities.erase, c.erase);
    EXPECT_EQ(capabilities.repeat, c.repeat);
    EXPECT_EQ(capabilities.colours, c.colours);
  }
}

TEST(TerminalAnswers, FindsTheAttributesAnswerAmongTypedKeys) {
  struct Case {
    std::string bytes;
    bool found;
    std::size_t start;
    std::size_t length;
    Sixels sixels;
  };
  const Case cases[] = {
      {"\x1b[?62;4c", true, 0, 8, Sixels::present},
      {"\x1b[?64;1;2;4;6;9;15;18;21;22c", true, 0, 28, Sixels::present},
      {"\x1b[?1;2;4c", true, 0, 9, Sixels::present},
      {"\x1b[?62;22c", true, 0, 9, Sixels::absent},
      {"\x1b[?1;2c", true, 0, 7, Sixels::absent},
      {"\x1b[?64;14;40c", true, 0, 12, Sixels::absent},
      // The first number is the terminal's class, not an attribute.
      {"\x1b[?4;6c", true, 0, 7, Sixels::absent},
      {"ab\x1b[?62;4cd", true, 2, 8, Sixels::present},
      // An Esc, a cursor key and a broken report before the answer.
      {"\x1b\x1b[A\x1b[?6x\x1b[?63;4c", true, 9, 8, Sixels::present},
      {"\x1b[?62;4", false, 0, 0, Sixels::absent},
      {"\x1b[?", false, 0, 0, Sixels::absent},
      {"q\x1b[A", false, 0, 0, Sixels::absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    const auto answer = findDeviceAttributes(c.bytes);
    ASSERT_EQ(answer.has_value(), c.found);
    if (!answer) continue;
    EXPECT_EQ(answer->start, c.start);
    EXPECT_EQ(answer->length, c.length);
    EXPECT_EQ(answer->sixels, c.sixels);
  }
}

}  // namespace
}  // namespace kb
