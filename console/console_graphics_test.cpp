// The console's graphics mode: asking the terminal for sixels without losing
// a key, timed waits for a key, and the way in and out of graphics mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/graphics_mode.h"
#include "console/input/key_decoder.h"
#include "console/screen/screen_model.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/fake_terminal.h"
#include "tests/harness/recording_terminal.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::AnsiScreen;
using testing::FakeTerminal;
using testing::FixedClock;
using testing::RecordingTerminal;

// Every key waiting, as the game's strings, until none is.
std::string keysWaiting(Console& console) {
  std::string keys;
  for (Key key = console.pollKey(); !key.empty(); key = console.pollKey()) keys += key.text();
  return keys;
}

TEST(ConsoleGraphicsTest, AskingForSixelsKeepsEveryKeyTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;  // "" for a wait that passes with nothing
    GraphicsForm form;
    std::string keys;
  };
  const Case cases[] = {
      {"sixel listed", {"\x1b[?62;4c"}, GraphicsForm::sixel, ""},
      {"sixel among others", {"\x1b[?64;1;2;4;6;22c"}, GraphicsForm::sixel, ""},
      {"no sixel", {"\x1b[?62;22c"}, GraphicsForm::text, ""},
      {"a key, then the answer", {"x", "\x1b[?62;4c"}, GraphicsForm::sixel, "x"},
      {"the answer in two pieces, keys behind it", {"\x1b[?6", "2;4cyz"}, GraphicsForm::sixel, "yz"},
      {"Esc just before the answer", {"\x1b", "\x1b[?1;2;4c"}, GraphicsForm::sixel, "\x1b"},
      {"no answer in time", {"k", ""}, GraphicsForm::text, "k"},
      {"nothing at all", {""}, GraphicsForm::text, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal;
    FixedClock clock;
    Console console(terminal, clock);
    GraphicsMode graphics(console);
    for (const std::string& arrival : c.arrivals) {
      if (arrival.empty()) {
        terminal.pause();
      } else {
        terminal.type(arrival);
      }
    }
    // Time for the keys to be read afterwards (a lone Esc takes a wait).
    terminal.pause();
    terminal.pause();
    EXPECT_EQ(graphics.askGraphicsForm(), c.form);
    EXPECT_EQ(keysWaiting(console), c.keys);
    // Asked once: the answer is kept.
    EXPECT_EQ(graphics.askGraphicsForm(), c.form);
    EXPECT_EQ(terminal.written().find("\x1b[c"), terminal.written().rfind("\x1b[c"));
    EXPECT_NE(terminal.written().find("\x1b[c"), std::string::npos);
  }
}

// A caller typing a key every 200 ms of the console's own clock, with the
// terminal's answer ready only after the fourth key.
class SteadyTypist final : public Terminal {
 public:
  explicit SteadyTypist(FixedClock& clock) : clock_(clock) {}
  TerminalInput read(std::optional<std::chrono::milliseconds>) override {
    clock_.sinceStart += 200ms;
    return {TerminalInput::Event::bytes, ++reads_ > 4 ? "\x1b[?62;4c" : "k"};
  }
  void write(std::string_view) override {}
  std::optional<TerminalSize> size() const override { return TerminalSize{80, 25}; }
  Charset charset() const override { return Charset::utf8; }

 private:
  FixedClock& clock_;
  int reads_ = 0;
};

TEST(ConsoleGraphicsTest, TheWaitForTheAnswerIsMeasuredOnTheConsolesClock) {
  // Keys that keep coming do not stretch the half second: once it has passed
  // on the clock the console was given, the probe settles for text.
  FixedClock clock;
  SteadyTypist terminal(clock);
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  EXPECT_EQ(graphics.askGraphicsForm(), GraphicsForm::text);
  EXPECT_EQ(clock.sinceStart, 800ms);
  EXPECT_EQ(console.pollKey(), Key::character('k'));
}

TEST(ConsoleGraphicsTest, TheCellsSizeInPixelsIsAskedWithinTheSameWaitAndKeysAreKept) {
  struct Case {
    const char* name;
    std::optional<GraphicsForm> chosen;  // the setting; empty: ask for sixels too
    std::vector<std::string> arrivals;   // "" for a wait that passes with nothing
    std::optional<CellPixels> cell;
    std::string keys;
    TerminalSize size{80, 25};
  };
  const Case cases[] = {
      {"the cell answered", {}, {"\x1b[6;13;6t\x1b[4;312;480t\x1b[?62;4c"}, CellPixels{6, 13}, ""},
      {"only the text area, over 80 x 25 cells", {}, {"\x1b[4;325;480t\x1b[?62;4c"}, CellPixels{6, 13}, ""},
      {"keys typed between the answers", {}, {"x\x1b[6;20;10tq", "\x1b[?62;4c"}, CellPixels{10, 20}, "xq"},
      {"unanswered", {}, {"\x1b[?62;4c"}, std::nullopt, ""},
      {"answered after the attributes, too late", {}, {"\x1b[?62;4c", "\x1b[6;13;6tz"}, std::nullopt, "z"},
      {"no answer at all", {}, {"k", ""}, std::nullopt, "k"},
      {"a cell of nothing", {}, {"\x1b[6;0;0t\x1b[4;0;0t\x1b[?62;4c"}, std::nullopt, ""},
      {"a cell too large to be a font", {}, {"\x1b[6;99999;99999t\x1b[?62;4c"}, std::nullopt, ""},
      {"a text area smaller than its cells", {}, {"\x1b[4;10;10t\x1b[?62;4c"}, std::nullopt, ""},
      {"sixels chosen: the cell alone is asked", GraphicsForm::sixel, {"a\x1b[6;14;7t"}, CellPixels{7, 14}, "a"},
      {"sixels chosen, no answer", GraphicsForm::sixel, {""}, std::nullopt, ""},
      // A stock xterm answers neither but gives its window's pixels, border
      // included, to the pseudo-terminal; an answer still comes first.
      {"unanswered, the window's pixels known", {}, {"\x1b[?62;4c"}, CellPixels{6, 13}, "", {80, 25, 484, 329}},
      {"answered, the window's pixels known",
       {},
       {"\x1b[6;20;10t\x1b[?62;4c"},
       CellPixels{10, 20},
       "",
       {80, 25, 484, 329}},
      {"absurd window pixels", {}, {"\x1b[?62;4c"}, std::nullopt, "", {80, 25, 80, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(Charset::utf8, c.size);
    FixedClock clock;
    Console console(terminal, clock);
    GraphicsMode graphics(console);
    for (const std::string& arrival : c.arrivals) {
      if (arrival.empty()) {
        terminal.pause();
      } else {
        terminal.type(arrival);
      }
    }
    terminal.pause();
    graphics.askGraphicsForm(c.chosen);
    EXPECT_EQ(graphics.cellPixels(), c.cell);
    EXPECT_EQ(keysWaiting(console), c.keys);
    const std::string& written = terminal.written();
    EXPECT_NE(written.find("\x1b[16t\x1b[14t"), std::string::npos);
    EXPECT_EQ(written.find("\x1b[c") != std::string::npos, !c.chosen.has_value());
  }
  // Text chosen: nothing is asked.
  FakeTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  EXPECT_EQ(graphics.askGraphicsForm(GraphicsForm::text), GraphicsForm::text);
  EXPECT_EQ(terminal.written(), "");
}

TEST(ConsoleGraphicsTest, AResizeInSixelGraphicsAsksTheCellAgainAndRefitsTheImage) {
  FakeTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  terminal.type("\x1b[6;13;6t");
  EXPECT_EQ(graphics.askGraphicsForm(GraphicsForm::sixel), GraphicsForm::sixel);
  graphics.setGraphicsForm(GraphicsForm::sixel);
  graphics.setGraphicsMode();
  graphics.drawCircle(320, 100, 50);
  console.flush();
  EXPECT_NE(terminal.written().find("\"1;1;480;312#"), std::string::npos);
  // A larger font: the terminal keeps its cells and answers a larger cell.
  terminal.resize(TerminalSize{80, 25});
  terminal.type("\x1b[6;20;10t");
  terminal.type("k");
  terminal.clearWritten();
  EXPECT_EQ(console.waitKey(), Key::character('k'));
  EXPECT_NE(terminal.written().find("\x1b[16t"), std::string::npos);
  EXPECT_NE(terminal.written().find("\"1;1;800;480#"), std::string::npos);
  EXPECT_EQ(graphics.cellPixels(), (CellPixels{10, 20}));
}

TEST(ConsoleGraphicsTest, AnAnswerThatComesTooLateIsNoKey) {
  FakeTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  terminal.pause();
  EXPECT_EQ(graphics.askGraphicsForm(), GraphicsForm::text);
  terminal.type("\x1b[?62;4cq");
  terminal.pause();
  EXPECT_EQ(keysWaiting(console), "q");
}

TEST(ConsoleGraphicsTest, WaitKeyForWaitsOnceAtMostItsLimit) {
  RecordingTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  terminal.script.pause();
  EXPECT_TRUE(console.waitKeyFor(100ms).empty());
  EXPECT_EQ(terminal.waits, (std::vector<std::optional<std::chrono::milliseconds>>{100ms}));

  terminal.waits.clear();
  terminal.script.type("a");
  EXPECT_EQ(console.waitKeyFor(100ms), Key::character('a'));
  EXPECT_EQ(terminal.waits.size(), 1U);

  // A lone Esc still waits for the rest of a sequence that might follow.
  terminal.waits.clear();
  terminal.script.type("\x1b");
  terminal.script.pause();
  EXPECT_EQ(console.waitKeyFor(100ms), keys::escape);
  EXPECT_EQ(terminal.waits, (std::vector<std::optional<std::chrono::milliseconds>>{100ms, KeyDecoder::escapeWait}));
}

TEST(ConsoleGraphicsTest, GraphicsModeAndBackToABlankTextScreen) {
  FakeTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  AnsiScreen display(80, 25, Charset::utf8);
  const auto shown = [&] {
    terminal.clearWritten();
    console.flush();
    display.feed(terminal.written());
  };
  console.printLine("Before");
  graphics.drawCircle(320, 100, 50);  // text mode: no picture
  EXPECT_EQ(graphics.screen().version(), 0U);
  shown();

  graphics.setGraphicsForm(GraphicsForm::text);
  graphics.setGraphicsMode();
  graphics.drawCircle(320, 100, 50);
  console.clearScreen();  // blanks the graphics screen only
  EXPECT_EQ(graphics.screen().pixels(), GraphicsScreen{}.pixels());
  EXPECT_EQ(console.screen().rowText(1), "Before");
  graphics.drawCircle(320, 100, 50);

  // Keys are read in graphics mode too, and reading sends the frame.
  terminal.type("k");
  EXPECT_EQ(console.pollKey(), Key::character('k'));
  display.feed(terminal.written());
  EXPECT_EQ(display.rowText(1), std::u32string(80, U' '));
  EXPECT_NE(display.rowText(13).find_first_not_of(U' '), std::u32string::npos);

  terminal.clearWritten();
  graphics.setTextMode();
  EXPECT_EQ(terminal.written(), "\x1b[?25h");
  EXPECT_EQ(console.screen().cursorRow(), 1);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
  console.printLine("After");
  shown();
  EXPECT_EQ(display.rowText(1).substr(0, 6), U"After ");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(display.rowText(row), std::u32string(80, U' ')) << row;
}

TEST(ConsoleGraphicsTest, EndingTheProgramInGraphicsModeGivesTheTerminalBack) {
  FakeTerminal terminal;
  FixedClock clock;
  Console console(terminal, clock);
  GraphicsMode graphics(console);
  graphics.setGraphicsForm(GraphicsForm::sixel);
  graphics.setGraphicsMode();
  graphics.drawCircle(320, 100, 50);
  console.flush();
  EXPECT_THROW(console.endProgram(), ProgramEnd);
  const std::string& written = terminal.written();
  EXPECT_GT(written.rfind("\x1b[?25h"), written.rfind("\x1b[?25l"));
  // The text screen is painted afresh over the picture.
  EXPECT_GT(written.rfind("\x1b[2J"), written.rfind("\x1bP"));
}

}  // namespace
}  // namespace kb
