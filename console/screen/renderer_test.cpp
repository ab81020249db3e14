// The renderer: what reaches the terminal shows what the model holds, and it
// gets there with few bytes.
#include "console/screen/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen/cp437.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

using testing::AnsiScreen;
using testing::FakeTerminal;
using testing::FixedClock;

std::string shownRow(const AnsiScreen& terminal, int row) {
  std::string text;
  for (const char32_t c : terminal.rowText(row)) text += cp437ToUtf8(unicodeToCp437(c).value_or('?'));
  return text;
}

// Every cell of rows 1-24 and the cursor must agree; blanks in any colour
// look alike, but every cell of the game's 80x25, blank or not, must be on
// black whatever the terminal's own background. Cells outside the game's
// 80x24 must stay blank. The first cell that differs is reported, with its
// row as the terminal shows it and as the model holds it.
::testing::AssertionResult terminalShowsModel(const AnsiScreen& terminal, const ScreenModel& model, int columns,
                                              int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const auto& shown = terminal.at(row, column);
      const auto differs = [&](const char* what) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << what << " at row " << row << ", column " << column << "\n  the terminal shows: \""
                << shownRow(terminal, row) << "\"";
        if (row <= ScreenModel::textRows) failure << "\n  the model holds:    \"" << model.rowText(row) << "\"";
        return failure;
      };
      if (row <= ScreenModel::rows && column <= ScreenModel::columns &&
          shown.background != AnsiScreen::Background::black) {
        return differs("a background other than black");
      }
      if (row > ScreenModel::textRows || column > ScreenModel::columns) {
        if (shown.character != U' ') return differs("a character outside the game's cells");
        continue;
      }
      const Cell& cell = model.cell(row, column);
      if (shown.character != cp437ToUnicode(cell.code)) return differs("another character");
      if (cell.code != ' ' && shown.colour != cell.colour) {
        return differs("another colour") << " (colour " << shown.colour << " where " << int{cell.colour}
                                         << " was expected)";
      }
    }
  }
  const int modelColumn = std::min(model.cursorColumn(), ScreenModel::columns);
  if (terminal.cursorRow() != model.cursorRow() || terminal.cursorColumn() != modelColumn) {
    return ::testing::AssertionFailure() << "the cursor is at " << terminal.cursorRow() << ","
                                         << terminal.cursorColumn() << " where " << model.cursorRow() << ","
                                         << modelColumn << " was expected";
  }
  return ::testing::AssertionSuccess();
}

// A busy stretch of play: colours, clears, wrapping, scrolling, a line typed
// and partly erased, CP437 glyphs and blinking.
// Stops at the first frame the terminal shows wrongly and reports that one.
::testing::AssertionResult play(Console& console, FakeTerminal& fake, AnsiScreen& screen, int columns, int rows) {
  using namespace literals;
  ::testing::AssertionResult firstFailure = ::testing::AssertionSuccess();
  const auto checkFrame = [&](const char* frame) {
    screen.feed(fake.written());
    fake.clearWritten();
    if (!firstFailure) return;
    if (const auto shown = terminalShowsModel(screen, console.screen(), columns, rows); !shown) {
      firstFailure = ::testing::AssertionFailure() << "after " << frame << ": " << shown.message();
    }
  };
  const auto check = [&](const char* frame) {
    console.flush();
    checkFrame(frame);
    return static_cast<bool>(firstFailure);
  };
  console.clearScreen();
  console.setColor(10);
  console.printLine("          ╔══════════════════╦═══╗"_cp437);
  console.setColor(19);
  console.printLine("blinking ê ä ¥ Ω ƒ Σ"_cp437);
  if (!check("the first lines")) return firstFailure;
  for (int i = 0; i < 40; ++i) {
    console.setColor(1 + i % 31);
    console.printText("row " + std::to_string(i) + " ");
    console.printNumber(static_cast<float>(i) / 3.0f);
    console.printLine(std::string(static_cast<std::size_t>(i * 7 % 90), '#'));
    if (i % 9 == 0 && !check("a row of the forty")) return firstFailure;
  }
  if (!check("the forty rows")) return firstFailure;
  fake.type("typed text that is long enough to wrap around the end of the row and keep going on\b\b\b\b\r");
  console.lineInput("prompt: ");
  if (!check("the typed line")) return firstFailure;
  // Editing in the middle of a wrapped line, checked frame by frame.
  for (const char* chunk : {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789",
                            "abc", "\x1b[H", "X", "\x1b[D", "\x1b[3~", "\x1b[F", "\b\b", "\r"})
    fake.type(chunk);
  fake.onRead = [&] { checkFrame("a key of the edited line"); };
  console.lineInput("edit: ");
  fake.onRead = nullptr;
  if (!check("the edited line")) return firstFailure;
  console.printText(std::string(80, '*'));
  console.printLine("");
  console.printLine("short");
  if (!check("a full row and a short one")) return firstFailure;
  console.clearScreen();
  console.printText("after clear");
  if (!check("a clear")) return firstFailure;
  // A screen drawn again after a clear: the same glyphs, some in another
  // colour, some moved, a few rows fewer; then rows scrolled on a sparse one.
  const auto drawMenu = [&](int shift, int colour) {
    console.clearScreen();
    for (int row = 0; row < 20 - shift; ++row) {
      console.setColor(row % 3 == 0 ? colour : 11);
      console.printLine(std::string(static_cast<std::size_t>(row % 4 + shift), ' ') +
                        std::string("║ [N]êw Plä¥ër ║ ░▒▓ █"_cp437));
    }
  };
  drawMenu(0, 10);
  if (!check("a menu")) return firstFailure;
  drawMenu(0, 10);
  if (!check("the same menu again")) return firstFailure;
  drawMenu(0, 27);
  if (!check("the menu in another colour")) return firstFailure;
  drawMenu(2, 11);
  if (!check("the menu moved up")) return firstFailure;
  console.clearScreen();
  for (int i = 0; i < 30; ++i) console.printLine(i % 7 == 0 ? "x" : "");
  if (!check("rows scrolled on a sparse screen")) return firstFailure;
  // A full screen erased, then text where the cursor already was.
  console.clearScreen();
  for (int i = 0; i < 24; ++i) console.printLine(std::string(60, 'f'));
  if (!check("a full screen")) return firstFailure;
  console.clearScreen();
  for (int i = 0; i < 23; ++i) console.printLine();
  console.printText("bottom");
  check("the bottom row");
  return firstFailure;
}

TEST(Renderer, TerminalShowsTheModelInEitherCharsetAnySizeWithOrWithoutBceAndRep) {
  for (const auto erase : {AnsiScreen::Erase::currentBackground, AnsiScreen::Erase::defaultBackground}) {
    for (Charset charset : {Charset::utf8, Charset::cp437}) {
      for (const CharacterRepeat repeat : {CharacterRepeat::absent, CharacterRepeat::present}) {
        for (TerminalSize size : {TerminalSize{80, 24}, TerminalSize{80, 25}, TerminalSize{120, 40}}) {
          SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                       (charset == Charset::utf8 ? " utf8" : " cp437") +
                       (erase == AnsiScreen::Erase::currentBackground ? " bce" : " no bce") +
                       (repeat == CharacterRepeat::present ? " rep" : " no rep"));
          TerminalCapabilities capabilities;
          capabilities.repeat = repeat;
          FakeTerminal fake(charset, size, capabilities);
          if (erase == AnsiScreen::Erase::defaultBackground) fake.eraseInDefaultColour();
          FixedClock clock;
          Console console(fake, clock);
          AnsiScreen screen(size.columns, size.rows, charset, AnsiScreen::Dialect::ecma48, erase);
          EXPECT_TRUE(play(console, fake, screen, size.columns, size.rows));
        }
      }
    }
  }
}

// REP only where terminfo lists it and only in UTF-8, where a glyph goes out
// whole before it; a run too short to gain by it is printed.
TEST(Renderer, RunsOfAGlyphGoOutAsRepWhereTheTerminalHasItInUtf8Only) {
  using namespace literals;
  struct Case {
    const char* name;
    Charset charset;
    CharacterRepeat repeat;
    std::string_view row;  // CP437 codes, printed on row 1
    std::string expected;  // what follows the colour of the first frame
  };
  const Case cases[] = {
      {"a border in utf8", Charset::utf8, CharacterRepeat::present, "╔════════╗"_cp437, "╔═\x1b[7b╗"},
      {"letters in utf8", Charset::utf8, CharacterRepeat::present, "aaaaaaab", "a\x1b[6bb"},
      {"too short to gain", Charset::utf8, CharacterRepeat::present, "aaaab", "aaaab"},
      {"no rep in the entry", Charset::utf8, CharacterRepeat::absent, "════"_cp437, "════"},
      {"never in cp437", Charset::cp437, CharacterRepeat::present, "aaaaaaab", "aaaaaaab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCapabilities capabilities;
    capabilities.repeat = c.repeat;
    FakeTerminal fake(c.charset, TerminalSize{80, 25}, capabilities);
    FixedClock clock;
    Console console(fake, clock);
    console.printText(c.row);
    console.flush();
    const std::string& written = fake.written();
    const std::size_t colour = written.find("m", written.find("\x1b[0;"));
    ASSERT_NE(colour, std::string::npos);
    const std::size_t erase = written.find("\x1b[2J", colour);
    ASSERT_NE(erase, std::string::npos);
    const std::string drawn = written.substr(erase + 4 + 3);  // the erase, then ESC [ H
    EXPECT_EQ(drawn.substr(0, c.expected.size()), c.expected) << drawn;
  }
}

TEST(Renderer, WithoutBceTheOnlyEraseIsTheOneThatStartsARepaint) {
  FakeTerminal fake(Charset::utf8, TerminalSize{80, 25});
  fake.eraseInDefaultColour();
  FixedClock clock;
  Console console(fake, clock);
  AnsiScreen screen(80, 25, Charset::utf8, AnsiScreen::Dialect::ecma48, AnsiScreen::Erase::defaultBackground);
  console.printLine("a long line of text that the next screen does not have");
  console.flush();
  const std::string first = fake.written();
  EXPECT_EQ(first.find("\x1b[2J"), first.rfind("\x1b[2J"));
  fake.clearWritten();
  console.clearScreen();
  console.printLine("short");
  for (int i = 0; i < 30; ++i) console.printLine("scrolled " + std::to_string(i));
  console.flush();
  for (const char* erase : {"\x1b[2J", "\x1b[J", "\x1b[K"})
    EXPECT_EQ(fake.written().find(erase), std::string::npos) << erase + 1;
  screen.feed(first + fake.written());
  EXPECT_TRUE(terminalShowsModel(screen, console.screen(), 80, 25));
}

TEST(Renderer, TerminalsThatHomeOnEraseAndReturnOnLineFeedShowTheModelToo) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    SCOPED_TRACE(charset == Charset::utf8 ? "utf8" : "cp437");
    FakeTerminal fake(charset);
    FixedClock clock;
    Console console(fake, clock);
    AnsiScreen screen(80, 25, charset, AnsiScreen::Dialect::homing);
    EXPECT_TRUE(play(console, fake, screen, 80, 25));
  }
}

TEST(Renderer, ColourIsSentOnlyWhenItChanges) {
  FakeTerminal fake;
  FixedClock clock;
  Console console(fake, clock);
  console.clearScreen();
  console.flush();
  fake.clearWritten();
  console.setColor(11);
  console.printLine("one");
  console.printLine("two three");
  console.setColor(11);
  console.printLine("four");
  console.flush();
  const std::string& bytes = fake.written();
  // Never the same colour twice in a row: every sequence sent is a change.
  const std::regex colourSequence("\x1b\\[[0-9;]*m");
  std::string previous;
  int sent = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), colourSequence); it != std::sregex_iterator(); ++it) {
    EXPECT_NE(it->str(), previous) << bytes;
    previous = it->str();
    ++sent;
  }
  EXPECT_EQ(sent, 1) << bytes;
}

TEST(Renderer, EveryColourChangeShowsUsingOnlyCodesItsCharsetKnows) {
  // The terminals of raw CP437 know bold for the bright half and nothing but
  // a reset to take an attribute away; UTF-8 terminals have 90-97 and 25.
  struct Case {
    Charset charset;
    std::vector<int> parameters;
  };
  const Case cases[] = {
      {Charset::utf8, {0, 5, 25, 30, 31, 32, 33, 34, 35, 36, 37, 40, 90, 91, 92, 93, 94, 95, 96, 97}},
      {Charset::cp437, {0, 1, 5, 30, 31, 32, 33, 34, 35, 36, 37, 40}},
  };
  // The first row shown wrongly or the first sequence out of place, once.
  const auto coloursShown = [](const Case& test) -> ::testing::AssertionResult {
    FakeTerminal fake(test.charset);
    FixedClock clock;
    Console console(fake, clock);
    AnsiScreen screen(80, 25, test.charset);
    // Every colour after every other: a row for each first colour.
    for (int first = 0; first < 32; ++first) {
      for (int second = 0; second < 32; ++second) {
        console.setColor(first);
        console.printText("x");
        console.setColor(second);
        console.printText("y");
      }
      console.printLine();
      console.flush();
      screen.feed(fake.written());
      if (const auto shown = terminalShowsModel(screen, console.screen(), 80, 25); !shown) {
        return ::testing::AssertionFailure() << "after the row for colour " << first << ": " << shown.message();
      }
      const std::string& bytes = fake.written();
      const std::regex colourSequence("\x1b\\[([0-9;]*)m");
      for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), colourSequence); it != std::sregex_iterator();
           ++it) {
        const std::string sequence = (*it)[1];
        // A reset names the whole colour, black background included.
        if ((sequence.starts_with("0;") || sequence == "0") && !sequence.ends_with(";40")) {
          return ::testing::AssertionFailure() << "a reset without the black background: ESC [" << sequence << "m";
        }
        std::stringstream parameters(sequence);
        for (std::string parameter; std::getline(parameters, parameter, ';');) {
          if (std::find(test.parameters.begin(), test.parameters.end(), std::stoi(parameter)) ==
              test.parameters.end()) {
            return ::testing::AssertionFailure() << "parameter " << parameter << " in ESC [" << sequence << "m";
          }
        }
      }
      fake.clearWritten();
    }
    return ::testing::AssertionSuccess();
  };
  for (const Case& test : cases) EXPECT_TRUE(coloursShown(test)) << (test.charset == Charset::utf8 ? "utf8" : "cp437");
}

TEST(Renderer, ScrollingSendsLineFeedsNotAWholeScreen) {
  FakeTerminal fake;
  FixedClock clock;
  Console console(fake, clock);
  console.clearScreen();
  for (int i = 0; i < 24; ++i) console.printLine(std::string(70, static_cast<char>('a' + i)));
  console.flush();
  fake.clearWritten();
  console.printLine("new");
  console.flush();
  EXPECT_LT(fake.written().size(), 40u) << fake.written();
  EXPECT_NE(fake.written().find('\n'), std::string::npos);
}

TEST(Renderer, ATooSmallTerminalGetsAMessageAndTheScreenComesBackWhenItGrows) {
  for (const auto erase : {AnsiScreen::Erase::currentBackground, AnsiScreen::Erase::defaultBackground}) {
    SCOPED_TRACE(erase == AnsiScreen::Erase::currentBackground ? "bce" : "no bce");
    FakeTerminal fake(Charset::utf8, TerminalSize{60, 20});
    if (erase == AnsiScreen::Erase::defaultBackground) fake.eraseInDefaultColour();
    FixedClock clock;
    Console console(fake, clock);
    console.clearScreen();
    console.printLine("the game");
    console.flush();
    EXPECT_EQ(fake.written().find("the game"), std::string::npos);
    // In the game's colours on every cell, wrapped at its blanks.
    AnsiScreen small(60, 20, Charset::utf8, AnsiScreen::Dialect::ecma48, erase);
    small.feed(fake.written());
    const auto text = [&](int row) {
      std::u32string line = small.rowText(row);
      return line.erase(line.find_last_not_of(U' ') + 1);
    };
    EXPECT_EQ(text(1), U"Knuckleboondock needs a terminal of at least 80 columns and");
    EXPECT_EQ(text(2), U"24 rows; this one has 60 x 20. Please make it larger.");
    EXPECT_EQ(text(3), U"");
    for (int row = 1; row <= 20; ++row) {
      for (int column = 1; column <= 60; ++column) {
        ASSERT_EQ(small.at(row, column).background, AnsiScreen::Background::black) << row << "," << column;
        ASSERT_EQ(small.at(row, column).colour, 7) << row << "," << column;
      }
    }

    fake.clearWritten();
    fake.resize(TerminalSize{80, 24});
    fake.type("k");
    console.waitAnyKey();
    AnsiScreen screen(80, 24, Charset::utf8, AnsiScreen::Dialect::ecma48, erase);
    screen.feed(fake.written());
    EXPECT_TRUE(terminalShowsModel(screen, console.screen(), 80, 24));
  }
}

TEST(Renderer, TheTooSmallMessageWrapsAtWordsToAnyWidth) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Please make it larger.", 16, {"Please make it", "larger."}},
      {"Please make it larger.", 22, {"Please make it larger."}},
      {"Please make it larger.", 6, {"Please", "make", "it", "larger", "."}},
      {"Knuckleboondock needs", 5, {"Knuck", "leboo", "ndock", "needs"}},
      {"a b", 1, {"a", "b"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(wrapAtWords(c.text, c.width), c.lines);
  }
}

TEST(Renderer, TheLastFrameResetsTheTerminalAndLeavesTheCursorBelow) {
  FakeTerminal fake(Charset::utf8, TerminalSize{80, 25});
  FixedClock clock;
  {
    Console console(fake, clock);
    console.clearScreen();
    console.printLine("first");
    console.printText("half a line");
    EXPECT_THROW(console.endProgram(), ProgramEnd);
  }
  AnsiScreen screen(80, 25, Charset::utf8);
  screen.feed(fake.written());
  EXPECT_EQ(screen.rowText(2).substr(0, 11), U"half a line");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_TRUE(screen.autowrap());
  EXPECT_FALSE(screen.scrollRegionSet());
  EXPECT_EQ(screen.sgrAttributes(), 7);
}

}  // namespace
}  // namespace kb
