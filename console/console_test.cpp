// The console's keys, line reading and item input, through a scripted terminal.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen/screen_model.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

using testing::AnsiScreen;
using testing::FakeTerminal;
using testing::FixedClock;

// Each test gets its own scripted terminal, fixed clock and console. The console takes references
// to the other two, so they must stay declared before it. A test queues the input first, since a
// read would otherwise have nothing to take, and then checks the returned value and the screen
// model, whose rows and columns count from 1.
struct ConsoleTest : ::testing::Test {
  FakeTerminal terminal;
  FixedClock clock;
  Console console{terminal, clock};
  std::string row(int r) const { return console.screen().rowText(r); }
};

TEST_F(ConsoleTest, LineInputReturnsTheLineExactlyAsTyped) {
  terminal.type(" n \r");
  EXPECT_EQ(console.lineInput("Well:)"), " n ");
  // The blank typed after the n is in the returned line but not here, because rowText leaves off
  // the blanks that end a row.
  EXPECT_EQ(row(1), "Well:) n");
  EXPECT_EQ(console.screen().cursorRow(), 2);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEditingKeys) {
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"abc\b\bx\r", "ax"},    // Backspace (8)
      {"abc\x7f\r", "ab"},     // Backspace as DEL (127)
      {"\b\bok\r", "ok"},      // Backspace on an empty line does nothing
      {"wrong\x1b", "right"},  // Esc erases the line (settled after a pause)
      {"a\tb\x1a\x01"
       "c\r",
       "abc"},                                     // control codes never enter the line
      {"x\x1b[Ay\x1b[24~z\r", "xyz"},              // nor do other cursor and function keys
      {"x\x1b[Z\x1b[E\x1b[25~\x1b[99~y\r", "xy"},  // nor Shift+Tab, keypad 5, F13, unknown keys
      {"abc\x1b[D\x1b[DX\r", "aXbc"},              // Left, then insert
      {"abc\x1b[D\x1b[D\r", "abc"},                // Enter takes the whole line
      {"abc\x1b[HZ\r", "Zabc"},                    // Home
      {"abc\x1b[H\x1b[FZ\r", "abcZ"},              // End
      {"abc\x1b[H\x1b[3~\r", "bc"},                // Delete
      {"abc\x1b[D\b\r", "ac"},                     // Backspace before the caret
      {"abc\x1b[3~\r", "abc"},                     // Delete at the end does nothing
      {"\x1b[Dab\x1b[C\x1b[Cc\r", "abc"},          // no moving past either end
      {"\xce\xa9\r", "\xea"},                      // UTF-8 Omega arrives as CP437 234
      {"a\nb\r\n", "a"},                           // LF ends the line too
  };
  for (const Case& c : cases) {
    FakeTerminal fake;
    FixedClock fixed;
    Console local(fake, fixed);
    fake.type(c.typed);
    if (std::string(c.typed).back() == '\x1b') {
      fake.pause();
      fake.type("right\r");
    }
    EXPECT_EQ(local.lineInput(""), c.line) << c.typed;
  }
}

TEST_F(ConsoleTest, EchoUsesTheCurrentColourAndErasingClearsTheCells) {
  console.setColor(14);
  terminal.type("hey\b\r");
  console.lineInput("> ");
  EXPECT_EQ(row(1), "> he");
  EXPECT_EQ(console.screen().cell(1, 3).colour, 14);
  // The prompt takes columns 1 and 2, so h, e and y stood in columns 3 to 5, and the erased y must
  // leave a blank in column 5.
  EXPECT_EQ(console.screen().cell(1, 5).code, ' ');
}

TEST_F(ConsoleTest, LinesStopAt255Characters) {
  // Of the 300 characters the last 45 are dropped, not kept behind the limit, so one Backspace
  // leaves 255 - 1 = 254.
  terminal.type(std::string(300, 'k') + "\b\r");
  const std::string line = console.lineInput("");
  EXPECT_EQ(line, std::string(254, 'k'));
}

TEST_F(ConsoleTest, MaskedInputEchoesAsterisksAndReturnsTheText) {
  terminal.type("Secret 1\r");
  EXPECT_EQ(console.lineInputMasked("Password: "), "Secret 1");
  EXPECT_EQ(row(1), "Password: ********");
  // The model shows only the final state; this looks at the bytes sent, where the text must not
  // appear either.
  EXPECT_EQ(terminal.written().find("Secret"), std::string::npos);
}

TEST_F(ConsoleTest, EchoWrapsAndBackspaceFollowsItBack) {
  // 80 characters fill row 1 and 5 go to row 2. Five Backspaces empty row 2 and the sixth must
  // step back to column 80 of row 1, leaving 79.
  terminal.type(std::string(85, 'w') + "\b\b\b\b\b\b\r");
  EXPECT_EQ(console.lineInput(""), std::string(79, 'w'));
  EXPECT_EQ(row(1), std::string(79, 'w'));
  EXPECT_EQ(row(2), "");
}

TEST_F(ConsoleTest, EditingInsideAWrappedLineRedrawsTheRest) {
  terminal.type(std::string(85, 'w') + "\x1b[HX\x1b[3~\x1b[3~");
  terminal.pause();  // the echo as it stands, before Enter
  terminal.type("\r");
  console.printText("> ");
  int reads = 0;
  // The second read comes after all keys of the first arrival have been handled, so the hook sees
  // the edited line before Enter. The line is then X and 83 w: 78 characters behind the two-column
  // prompt on row 1 and 6 on row 2.
  terminal.onRead = [&] {
    if (++reads != 2) return;
    EXPECT_EQ(row(1), "> X" + std::string(77, 'w'));
    EXPECT_EQ(row(2), std::string(6, 'w'));
    EXPECT_EQ(console.screen().cursorRow(), 1);
    EXPECT_EQ(console.screen().cursorColumn(), 4);
  };
  EXPECT_EQ(console.lineInput(""), "X" + std::string(83, 'w'));
  // Without this the checks in the hook could be skipped unnoticed.
  EXPECT_GE(reads, 2);
  // Enter goes below the end of the whole line on row 2, though the caret is still on row 1.
  EXPECT_EQ(console.screen().cursorRow(), 3);
}

TEST_F(ConsoleTest, InsertingInALineThatEndsTheScreenScrollsIt) {
  for (int r = 1; r < 24; ++r) console.printLine("row " + std::to_string(r));
  console.printText(std::string(70, '-'));
  terminal.type("0123456789\x1b[HX\r");
  EXPECT_EQ(console.lineInput(""), "X0123456789");
  // The inserted character pushed the last one onto a new row.
  EXPECT_EQ(row(22), std::string(70, '-') + "X012345678");
  EXPECT_EQ(row(23), "9");
  // The screen scrolls twice, once for the 9 pushed past column 80 and once for Enter, so what
  // stood on row 23 is now on row 21.
  EXPECT_EQ(row(21), "row 23");
  EXPECT_EQ(row(25), "");
}

TEST_F(ConsoleTest, ALineEndingInColumn80EndsOnTheNextRowOnce) {
  const std::string prompt = "Your command [A]? ";  // 18 columns
  struct Case {
    const char* name;
    int row;  // where the prompt is printed
    std::string prompt;
    std::string typed;
    int lineRow;  // where the prompt and the line are after Enter
  };
  const Case cases[] = {
      {"62 letters behind the prompt on row 12", 12, prompt, std::string(62, 'a'), 12},
      {"the same on row 24 scrolls once", 24, prompt, std::string(62, 'a'), 23},
      {"edited to end in column 80", 12, prompt, std::string(61, 'a') + "\x1b[Db\x1b[F", 12},
      {"80 letters from column 1", 12, "", std::string(80, 'a'), 12},
      {"an empty line behind an 80-column prompt", 12, std::string(80, '>'), "", 12},
      {"an empty line behind an 80-column prompt on row 24", 24, std::string(80, '>'), "", 23},
      {"typed and erased behind an 80-column prompt on row 24", 24, std::string(80, '>'), "abc\b\b\b", 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal fake;
    FixedClock fixed;
    Console local(fake, fixed);
    // Fills the rows above, so that the prompt starts on c.row.
    for (int r = 1; r < c.row; ++r) local.printLine("row " + std::to_string(r));
    fake.type(c.typed + "\r");
    local.lineInput(c.prompt);
    local.printText("I'll take, ...");
    EXPECT_EQ(local.screen().rowCodes(c.lineRow).substr(0, c.prompt.size()), c.prompt);
    // Filling column 80 and pressing Enter must together advance one row; a second advance would
    // leave this row blank.
    EXPECT_EQ(local.screen().rowText(c.lineRow + 1), "I'll take, ...");
    // On row 24 a single scroll moves the prompt to row 23 and "row 23" to row 22; a second scroll
    // would shift both again.
    EXPECT_EQ(local.screen().rowText(c.lineRow - 1), "row " + std::to_string(c.row - 1));
  }
}

TEST_F(ConsoleTest, MaskedEditingShowsOneAsteriskPerCharacter) {
  // Two steps left put the caret between b and c, so Backspace removes the b.
  terminal.type("abcd\x1b[D\x1b[D\b\r");
  EXPECT_EQ(console.lineInputMasked("Password: "), "acd");
  EXPECT_EQ(row(1), "Password: ***");
}

TEST_F(ConsoleTest, WaitEnterIgnoresEveryOtherKey) {
  terminal.type("ab\x1b[A\n");
  terminal.type("z");
  console.waitEnter();
  EXPECT_EQ(console.pollKey(), Key::character('z'));
}

TEST_F(ConsoleTest, WaitAnyKeyTakesExactlyOneKeyWhateverTheKey) {
  // Down, Shift+Tab, keypad 5, F13, an unknown CSI key, an unknown SS3 key.
  for (const char* key : {"\x1b[B", "\x1b[Z", "\x1b[E", "\x1b[25~", "\x1b[57;5u", "\x1bOx", " "}) {
    FakeTerminal fake;
    FixedClock fixed;
    Console local(fake, fixed);
    // The q follows in the same arrival, so any part of the sequence taken for a further key would
    // be polled before it.
    fake.type(std::string(key) + "q");
    local.waitAnyKey();
    // The message skips the leading Esc byte to stay printable.
    EXPECT_EQ(local.pollKey(), Key::character('q')) << key + 1;
  }
}

TEST_F(ConsoleTest, ATerminalReportIsNotAKeyPress) {
  // If either report counted as a key, the wait would end on it and the poll would return q
  // instead of r.
  terminal.type("\x1b[?1;2c\x1b[<0;10;5Mq");
  terminal.type("r");
  console.waitAnyKey();
  EXPECT_EQ(console.pollKey(), Key::character('r'));
}

TEST_F(ConsoleTest, ShiftTabIsThePcsExtendedKeyZeroFifteen) {
  terminal.type("\x1b[Z");
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  EXPECT_EQ(console.waitKey().text(), std::string("\0\x0f", 2));
}

TEST_F(ConsoleTest, PollKeyReturnsTheEmptyKeyWhenNothingWaits) {
  terminal.pause();
  const Key key = console.pollKey();
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.text(), "");
  terminal.type("\x1b[D");
  EXPECT_EQ(console.pollKey().text(), std::string("\0K", 2));
}

TEST_F(ConsoleTest, EndOfInputAndCtrlCEndTheProgram) {
  terminal.hangUp();
  EXPECT_THROW(console.waitAnyKey(), ProgramEnd);

  FakeTerminal fake;
  FixedClock fixed;
  Console local(fake, fixed);
  fake.type("ab\x03");
  EXPECT_THROW(local.lineInput(""), ProgramEnd);
}

TEST_F(ConsoleTest, InputNumberAsksAgainUntilTheLineIsValid) {
  // 1E+39 is beyond the largest float, about 3.4E+38, so it gets "Overflow" as well as the request
  // to start again, while the blanks around 42 are accepted.
  terminal.type("12abc\r1E+39\r  42  \r");
  EXPECT_EQ(console.inputNumber("How much? "), 42.0f);
  EXPECT_EQ(row(1), "How much? 12abc");
  EXPECT_EQ(row(2), "Redo from start");
  EXPECT_EQ(row(3), "How much? 1E+39");
  EXPECT_EQ(row(4), "Overflow");
  EXPECT_EQ(row(5), "Redo from start");
  EXPECT_EQ(row(6), "How much?   42");
  EXPECT_EQ(console.screen().cursorRow(), 7);
}

TEST_F(ConsoleTest, InputTextAsksAgainOnACommaAndKeepsQuotedCommas) {
  // The bare comma makes two items where one is wanted. In the second line the quotes protect the
  // comma, and they and the blanks outside them are not part of the result.
  terminal.type("a,b\r  \"a,b\"  \r");
  EXPECT_EQ(console.inputText("Say: "), "a,b");
  EXPECT_EQ(row(2), "Redo from start");
  EXPECT_EQ(row(3), "Say:   \"a,b\"");
}

TEST_F(ConsoleTest, PrintNumberUsesTheFitRuleOnTheWholeText) {
  // Four columns remain and "-12.5" needs five, so the number moves to row 2 whole instead of
  // being split.
  console.printText(std::string(76, '.'));
  console.printNumber(-12.5f);
  EXPECT_EQ(row(1), std::string(76, '.'));
  EXPECT_EQ(row(2), "-12.5");
}

TEST_F(ConsoleTest, EndProgramLeavesTheScreenAndThrows) {
  console.printLine("bye");
  EXPECT_THROW(console.endProgram(), ProgramEnd);
  EXPECT_EQ(row(1), "bye");
}

// The too-small message leaves the cursor after its last word whether the
// terminal's erase paints black or every cell has to be printed.
TEST(TooSmallMessage, TheCursorEndsAfterTheLastWordWithOrWithoutBce) {
  struct Case {
    TerminalSize size;
    int row;
    int column;
  };
  // "24 rows; this one has 60 x 20. Please make it larger." ends row 2 at 53,
  // "has 79 x 30. Please make it larger." at 35;
  // at 20 columns the last of 7 rows is "larger."; at 10 x 3 the message is
  // cut after its third row, which ends at "needs a" (7).
  const Case cases[] = {{{60, 20}, 2, 54}, {{20, 10}, 7, 8}, {{10, 3}, 3, 8}, {{79, 30}, 2, 36}};
  for (const auto erase : {BackgroundErase::currentColour, BackgroundErase::terminalDefault}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows) +
                   (erase == BackgroundErase::currentColour ? " bce" : " no bce"));
      FakeTerminal terminal(Charset::utf8, c.size, testing::capabilitiesWith(erase));
      FixedClock clock;
      Console console(terminal, clock);
      console.printLine("the game");
      console.flush();
      AnsiScreen shown(c.size.columns, c.size.rows, Charset::utf8, AnsiScreen::Dialect::ecma48,
                       erase == BackgroundErase::currentColour ? AnsiScreen::Erase::currentBackground
                                                               : AnsiScreen::Erase::defaultBackground);
      shown.feed(terminal.written());
      EXPECT_EQ(shown.cursorRow(), c.row);
      EXPECT_EQ(shown.cursorColumn(), c.column);
    }
  }
}

}  // namespace
}  // namespace kb
