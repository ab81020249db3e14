// The idle limit through the console: one timed wait to the warning and one to
// the end, input that starts the count again, and no timer without a limit.
#include "console/terminal/idle_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/console.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::AnsiScreen;
using testing::FakeTerminal;
using testing::FixedClock;

std::u32string modelRow(const ScreenModel& model, int row) {
  std::u32string text;
  for (int column = 1; column <= ScreenModel::columns; ++column) text += cp437ToUnicode(model.cell(row, column).code);
  return text;
}

std::u32string warningText() {
  const std::string_view warning = Console::idleWarning;
  return std::u32string(warning.begin(), warning.end());
}

// Every row of the game's picture as the model has it, and the cursor.
void expectShowsModel(const AnsiScreen& terminal, const ScreenModel& model) {
  for (int row = 1; row <= ScreenModel::textRows; ++row)
    EXPECT_EQ(terminal.rowText(row).substr(0, 80), modelRow(model, row)) << row;
  EXPECT_EQ(terminal.cursorRow(), model.cursorRow());
  EXPECT_EQ(terminal.cursorColumn(), model.cursorColumn());
}

struct IdleLimitTest : ::testing::Test {
  IdleLimitTest() {
    terminal.keepTime(clock);
    terminal.onRead = [this] { ++reads; };
  }
  std::size_t warnings() const {
    std::size_t count = 0;
    const std::string& written = terminal.written();
    for (auto at = written.find(Console::idleWarning); at != std::string::npos;
         at = written.find(Console::idleWarning, at + 1))
      ++count;
    return count;
  }
  FakeTerminal terminal;
  FixedClock clock;
  Console console{terminal, clock};
  int reads = 0;
};

TEST_F(IdleLimitTest, AWaitWarnsAMinuteAheadOnTheBottomRowThenEndsTheGame) {
  console.setIdleLimit(5min);
  terminal.pause();
  terminal.pause();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  // Two reads: one that waited the four minutes to the warning, one the last.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(clock.sinceStart, 5min);
  EXPECT_EQ(warnings(), 1u);
  // Drawn on row 25 with the cursor and colour saved around it.
  const std::string& written = terminal.written();
  const auto warning = written.find(Console::idleWarning);
  EXPECT_NE(written.rfind("\x1b"
                          "7\x1b[25;1H",
                          warning),
            std::string::npos);
  EXPECT_NE(written.find("\x1b[K\x1b"
                         "8",
                         warning),
            std::string::npos);
}

TEST(IdleLimitWithoutBce, TheWarningsRowIsPrintedOverWithBlanksRatherThanErased) {
  FakeTerminal terminal(Charset::utf8, TerminalSize{80, 25},
                        testing::capabilitiesWith(BackgroundErase::terminalDefault));
  FixedClock clock;
  terminal.keepTime(clock);
  Console console(terminal, clock);
  console.setIdleLimit(5min);
  terminal.pause();
  terminal.pause();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  const std::string& written = terminal.written();
  const std::string blanks(80 - Console::idleWarning.size(), ' ');
  EXPECT_NE(written.find(std::string(Console::idleWarning) + blanks +
                         "\x1b"
                         "8"),
            std::string::npos);
  EXPECT_EQ(written.find("\x1b[K"), std::string::npos);
}

TEST_F(IdleLimitTest, InputStartsTheCountAgainAndTakesTheWarningAway) {
  console.setIdleLimit(5min);
  terminal.pause();  // the warning, at 4 minutes
  terminal.type("x");
  terminal.pause();  // the warning again, 4 minutes after the key
  terminal.pause();
  EXPECT_EQ(console.waitKey(), Key::character('x'));
  EXPECT_EQ(clock.sinceStart, 4min);
  const std::size_t afterWarning = terminal.written().size();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  EXPECT_EQ(clock.sinceStart, 9min);
  EXPECT_EQ(warnings(), 2u);
  // The key takes row 25 away alone: nothing is painted afresh.
  const std::string afterKey = terminal.written().substr(afterWarning);
  EXPECT_EQ(afterKey.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(afterKey.find("\0337\x1b[25;1H\x1b[K\0338"), std::string::npos);
}

struct WarnedTerminal {
  int rows;
  BackgroundErase erase;
  int linesAbove;  // lines printed before the prompt
  int warningRow;
};

// The warning while a line is being typed: on a row that leaves the typed
// line and its cursor in sight, taken away by the next key with that row
// drawn again and nothing else, and never left behind at the idle end.
TEST(IdleWarning, LeavesTheTypedLineInSightAndGoesWithTheNextKeyOrTheEnd) {
  const WarnedTerminal cases[] = {
      {25, BackgroundErase::currentColour, 3, 25},  {25, BackgroundErase::terminalDefault, 3, 25},
      {24, BackgroundErase::currentColour, 3, 24},  {24, BackgroundErase::terminalDefault, 3, 24},
      {24, BackgroundErase::currentColour, 30, 1},  {24, BackgroundErase::terminalDefault, 30, 1},
      {30, BackgroundErase::currentColour, 30, 25},
  };
  for (const auto& c : cases) {
    for (const bool keyBeforeTheEnd : {true, false}) {
      SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.linesAbove) + " lines above, " +
                   (c.erase == BackgroundErase::currentColour ? "bce" : "no bce") +
                   (keyBeforeTheEnd ? ", a key" : ", the end"));
      FakeTerminal terminal(Charset::utf8, TerminalSize{80, c.rows}, testing::capabilitiesWith(c.erase));
      FixedClock clock;
      terminal.keepTime(clock);
      Console console(terminal, clock);
      console.setIdleLimit(5min);
      for (int line = 1; line <= c.linesAbove; ++line) console.printLine("line " + std::to_string(line));
      terminal.type("ab");
      terminal.pause();  // the warning
      if (keyBeforeTheEnd) {
        terminal.type("c\r");
      } else {
        terminal.pause();  // the end
      }
      std::size_t warningEnd = 0;
      terminal.onRead = [&] {
        if (warningEnd == 0 && terminal.written().find(Console::idleWarning) != std::string::npos)
          warningEnd = terminal.written().size();
      };
      std::string line;
      if (keyBeforeTheEnd) {
        line = console.lineInput("Name: ");
        console.flush();
      } else {
        EXPECT_THROW(console.lineInput("Name: "), ProgramEnd);
      }
      ASSERT_NE(warningEnd, 0u);
      const AnsiScreen::Erase erase = c.erase == BackgroundErase::currentColour ? AnsiScreen::Erase::currentBackground
                                                                                : AnsiScreen::Erase::defaultBackground;
      AnsiScreen shown(80, c.rows, Charset::utf8, AnsiScreen::Dialect::ecma48, erase);
      const std::string& written = terminal.written();
      shown.feed(written.substr(0, warningEnd));
      // While it shows: the warning on its row, the typed line and the
      // cursor where they were.
      EXPECT_EQ(shown.rowText(c.warningRow).substr(0, Console::idleWarning.size()), warningText());
      const int typedRow = std::min(c.linesAbove + 1, 24);
      EXPECT_NE(typedRow, c.warningRow);
      EXPECT_EQ(shown.rowText(typedRow).substr(0, 8), U"Name: ab");
      EXPECT_EQ(shown.cursorRow(), typedRow);
      EXPECT_EQ(shown.cursorColumn(), 9);
      const std::string after = written.substr(warningEnd);
      shown.feed(after);
      // Afterwards no row keeps it, and nothing was painted afresh.
      for (int row = 1; row <= c.rows; ++row)
        EXPECT_EQ(shown.rowText(row).find(U"Still there?"), std::u32string::npos) << row;
      EXPECT_EQ(after.find("\x1b[2J"), std::string::npos);
      if (keyBeforeTheEnd) {
        EXPECT_EQ(line, "abc");
      }
      // The picture as the game has it, moved up a row where the last frame
      // left the cursor on a new line below row 24.
      const int scrolled = !keyBeforeTheEnd && typedRow == 24 && c.rows == 24 ? 1 : 0;
      for (int row = 1; row + scrolled <= 24; ++row)
        EXPECT_EQ(shown.rowText(row).substr(0, 80), modelRow(console.screen(), row + scrolled)) << row;
    }
  }
}

// A key that dismisses the warning on a row of the picture draws that row
// again and no other.
TEST(IdleWarning, OnATwentyFourRowTerminalAKeyDrawsTheWarningsRowAlone) {
  FakeTerminal terminal(Charset::utf8, TerminalSize{80, 24});
  FixedClock clock;
  terminal.keepTime(clock);
  Console console(terminal, clock);
  console.setIdleLimit(5min);
  for (int line = 1; line < 24; ++line) console.printLine("row " + std::to_string(line));
  console.printText("row 24");
  terminal.pause();
  terminal.type("x");
  std::size_t beforeKey = 0;
  terminal.onRead = [&] { beforeKey = terminal.written().size(); };
  EXPECT_EQ(console.waitKey(), Key::character('x'));
  console.flush();
  AnsiScreen shown(80, 24, Charset::utf8);
  shown.feed(terminal.written().substr(0, beforeKey));
  // The cursor is on row 24, after "row 24": the warning took row 1.
  EXPECT_EQ(shown.rowText(1).substr(0, Console::idleWarning.size()), warningText());
  const std::string frame = terminal.written().substr(beforeKey);
  shown.feed(frame);
  expectShowsModel(shown, console.screen());
  // Row 1's text and a way back to the cursor: no other row's.
  EXPECT_NE(frame.find("row 1"), std::string::npos);
  EXPECT_EQ(frame.find("row 2"), std::string::npos);
  EXPECT_LT(frame.size(), 30u) << frame;
}

TEST_F(IdleLimitTest, WithoutALimitAWaitHasNoTimer) {
  terminal.pause();
  terminal.type("x");
  EXPECT_EQ(console.waitKey(), Key::character('x'));
  // The read waited for ever, so the pause moved no time on.
  EXPECT_EQ(clock.sinceStart, 0ms);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(IdleLimitTest, PollingCountsTooAndTheEndAlwaysComesAMinuteAfterTheWarning) {
  console.setIdleLimit(2min);
  const auto pollAt = [&](std::chrono::milliseconds time) {
    clock.sinceStart = time;
    terminal.pause();
    return console.pollKey();
  };
  EXPECT_TRUE(pollAt(59s).empty());
  EXPECT_EQ(warnings(), 0u);
  // Stopped for far longer than the limit: the warning first, all the same.
  EXPECT_TRUE(pollAt(10min).empty());
  EXPECT_EQ(warnings(), 1u);
  EXPECT_TRUE(pollAt(10min + 59s).empty());
  EXPECT_THROW(pollAt(11min), ProgramEnd);
  EXPECT_EQ(warnings(), 1u);
}

}  // namespace
}  // namespace kb
