// The graphics demo: the notice, four circles and one key a pass, Esc read
// only after the fourth circle, waiting without a timer once nothing more can
// appear, and the way back to the first menu in text mode.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/input/key_decoder.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "core/game.h"
#include "extras/extras_screens.h"
#include "program/screen_machine.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/recording_terminal.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::AnsiScreen;
using testing::FixedClock;
using testing::RecordingTerminal;
using Waits = std::vector<std::optional<std::chrono::milliseconds>>;

// The demo on a scripted terminal, with what it had drawn and sent at each
// read from the terminal.
struct Demo {
  explicit Demo(std::optional<GraphicsForm> form = GraphicsForm::text, Charset charset = Charset::utf8)
      : terminal(charset) {
    settings.charset = charset;
    settings.graphics = form;
    terminal.script.onRead = [this] {
      atReads.push_back(graphics.screen());
      writtenAtReads.push_back(terminal.script.written().size());
    };
  }
  Demo& type(const std::string& bytes) {
    terminal.script.type(bytes);
    return *this;
  }
  Demo& pause(int count = 1) {
    for (int i = 0; i < count; ++i) terminal.script.pause();
    return *this;
  }
  std::optional<Screen> run() {
    try {
      return coolThingsDemo(context);
    } catch (const testing::ScriptRanDry&) {
      return std::nullopt;
    }
  }

  RecordingTerminal terminal;
  FixedClock clock;
  Console console{terminal, clock};
  Settings settings;
  Game game{console, clock, settings};
  GraphicsMode& graphics = game.graphics;
  ScreenContext& context = game.context;
  std::vector<GraphicsScreen> atReads;
  std::vector<std::size_t> writtenAtReads;
};

// Every circle round the middle has its rightmost pixel on the middle row.
bool drawn(const GraphicsScreen& screen, int radius) { return screen.pixel(320 + radius, 100); }

TEST(CoolThingsDemoTest, TheNoticeThenFourCirclesAndOneTimedWaitAPass) {
  Demo demo;
  demo.console.setColor(13);
  demo.console.printLine("left over from the menu");
  std::vector<std::string> noticeRows;
  int noticeColour = 0;
  demo.terminal.script.onRead = [&] {
    if (noticeRows.empty()) {
      for (int row = 1; row <= 11; ++row) noticeRows.push_back(demo.console.screen().rowText(row));
      noticeColour = demo.console.screen().cell(9, 23).colour;
    }
    demo.atReads.push_back(demo.graphics.screen());
  };
  demo.type(" ").pause(2).type("\x1b").pause();
  EXPECT_EQ(demo.run(), Screen::hub);

  const std::vector<std::string> notice = {
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "                      You have to press ESC to continue!!",
      "                          <Press Any Key To Continue>",
      "",
  };
  EXPECT_EQ(noticeRows, notice);
  EXPECT_EQ(noticeColour, 13);  // the colour in force

  // The notice waits for its key; then each pass waits a tenth of a second
  // once, and the Esc of the third pass is settled by the decoder's wait.
  EXPECT_EQ(demo.terminal.waits, (Waits{std::nullopt, 100ms, 100ms, 100ms, KeyDecoder::escapeWait}));
  ASSERT_EQ(demo.atReads.size(), 5U);
  EXPECT_EQ(demo.atReads[0].version(), 0U);
  const int passes[3][5] = {{1, 2, 12, 13, 23}, {23, 24, 34, 35, 45}, {45, 46, 56, 57, 67}};
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    const GraphicsScreen& atRead = demo.atReads[static_cast<std::size_t>(pass + 1)];
    for (int circle = 0; circle < 4; ++circle) EXPECT_TRUE(drawn(atRead, passes[pass][circle]));
    EXPECT_FALSE(drawn(atRead, passes[pass][4]));
    EXPECT_TRUE(drawn(atRead, 1));  // nothing is erased between passes
  }
}

TEST(CoolThingsDemoTest, EscAtTheNoticeStartsTheDrawingAndEscIsReadAfterTheFourthCircle) {
  Demo demo;
  demo.type("\x1b").pause().type("\x1b").pause();
  EXPECT_EQ(demo.run(), Screen::hub);
  ASSERT_EQ(demo.atReads.size(), 4U);
  // The read that brings the second Esc comes after the whole first pass.
  for (int radius : {1, 2, 12, 13}) EXPECT_TRUE(drawn(demo.atReads[2], radius)) << radius;
  EXPECT_FALSE(drawn(demo.graphics.screen(), 23));
}

TEST(CoolThingsDemoTest, OtherKeysAreConsumedOnePerPass) {
  Demo demo;
  // Three keys at once, one of them a cursor key, then Esc.
  demo.type(" ").type("a\x1b[Ab").type("\x1b").pause();
  EXPECT_EQ(demo.run(), Screen::hub);
  const GraphicsScreen& last = demo.graphics.screen();
  EXPECT_TRUE(drawn(last, 79));   // the fourth pass ran: r = 67 .. 79
  EXPECT_FALSE(drawn(last, 89));  // and no fifth
}

// Once the circles lie all round the screen, a pass only waits for its key,
// without a timer, and sends nothing.
TEST(CoolThingsDemoTest, OnceNothingMoreCanAppearPassesWaitForKeysAndSendNothing) {
  for (GraphicsForm form : {GraphicsForm::text, GraphicsForm::sixel}) {
    SCOPED_TRACE(form == GraphicsForm::text ? "text" : "sixel");
    Demo demo(form);
    demo.type(" ").pause(30).type("x").type("y").type("\x1b").pause();
    EXPECT_EQ(demo.run(), Screen::hub);
    const Waits& waits = demo.terminal.waits;
    // The passes' waits follow the notice's (and, for sixels, the question
    // for the cell's size).
    std::size_t first = 0;
    while (first < waits.size() && waits[first] != 100ms) ++first;
    std::size_t timed = 0;
    while (first + timed < waits.size() && waits[first + timed] == 100ms) ++timed;
    ASSERT_GT(timed, 10U);
    EXPECT_EQ(waits.back(), KeyDecoder::escapeWait);
    for (std::size_t read = first + timed; read + 1 < waits.size(); ++read)
      EXPECT_EQ(waits[read], std::nullopt) << read;

    // The first untimed read: the passes still to come add nothing to the
    // screen, while the last timed passes still drew.
    const std::size_t firstUntimed = first + timed;
    GraphicsScreen later = demo.atReads[firstUntimed];
    later.setVerticalScale(verticalScale(form));
    const auto before = later.version();
    for (float radius = 1 + 22.0F * static_cast<float>(timed); radius < 2000; radius += 11)
      later.drawCircle(320, 100, radius);
    EXPECT_EQ(later.version(), before);
    EXPECT_NE(demo.atReads[firstUntimed - 1].version(), demo.atReads[firstUntimed - 2].version());

    EXPECT_EQ(demo.writtenAtReads.back(), demo.writtenAtReads[firstUntimed]);
  }
}

// Back in text mode the terminal is blank with the cursor shown, and the
// hub's first menu is drawn on it, in both charsets.
TEST(CoolThingsDemoTest, LeavingLandsInTextModeAndTheHubDrawsTheFirstMenu) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    SCOPED_TRACE(charset == Charset::utf8 ? "utf8" : "cp437");
    Demo demo(GraphicsForm::text, charset);
    demo.type(" ").pause(3).type("\x1b").pause();
    EXPECT_EQ(demo.run(), Screen::hub);
    EXPECT_EQ(demo.console.screen().cursorRow(), 1);
    EXPECT_EQ(demo.console.screen().cursorColumn(), 1);
    for (int row = 1; row <= ScreenModel::rows; ++row) EXPECT_EQ(demo.console.screen().rowText(row), "");

    demo.type("zz\r");
    EXPECT_EQ(runScreen(Screen::hub, demo.context), Screen::firstMenu);
    EXPECT_EQ(runScreen(Screen::firstMenu, demo.context), Screen::hub);

    AnsiScreen display(80, 25, charset);
    const std::string& written = demo.terminal.script.written();
    display.feed(written);
    EXPECT_NE(display.rowText(3).find(U"║KNUCKLEBOONDOCK║"), std::u32string::npos);
    EXPECT_NE(display.rowText(19).find(U"Well:)"), std::u32string::npos);
    for (int row = 1; row <= 25; ++row) {
      for (char32_t glyph : display.rowText(row)) {
        EXPECT_FALSE(glyph >= 0x2800 && glyph <= 0x28FF) << "braille left on row " << row;
        EXPECT_FALSE(glyph == U'░' || glyph == U'▒' || glyph == U'▓' || glyph == U'▀' || glyph == U'▄')
            << "a block left on row " << row;
      }
    }
    EXPECT_EQ(display.rowText(25), std::u32string(80, U' '));
    EXPECT_GT(written.rfind("\x1b[?25h"), written.rfind("\x1b[?25l"));
  }
}

// Shrunk below 80x24 mid-demo, the terminal gets the too-small message and
// nothing else: no pass is drawn, Esc and other keys are dropped, and the
// picture comes back whole, fitted again, once the terminal is large enough.
TEST(CoolThingsDemoTest, ATerminalTooSmallHoldsThePictureUntilItIsLargeEnoughAgain) {
  struct Case {
    GraphicsForm form;
    Charset charset;
  };
  const Case cases[] = {
      {GraphicsForm::text, Charset::utf8}, {GraphicsForm::text, Charset::cp437}, {GraphicsForm::sixel, Charset::utf8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form == GraphicsForm::text ? (c.charset == Charset::utf8 ? "braille" : "blocks") : "sixel");
    Demo demo(c.form, c.charset);
    if (c.form == GraphicsForm::sixel) demo.pause();  // the question for the cell's size
    demo.type(" ").pause(2);
    demo.terminal.script.resize(TerminalSize{59, 17});
    demo.type("\x1b").pause().type("x").pause(3);
    demo.terminal.script.resize(TerminalSize{80, 25});
    if (c.form == GraphicsForm::sixel) demo.pause();  // asked again after the resize
    EXPECT_EQ(demo.run(), std::nullopt);              // Esc did not end it: the script ran dry

    // Reads from the one that brought the shrink to the one that brings the
    // terminal back.
    const std::size_t extra = c.form == GraphicsForm::sixel ? 1 : 0;
    const std::size_t shrunk = 3 + extra;
    const std::size_t grown = shrunk + 7;
    ASSERT_GT(demo.atReads.size(), grown + 1);
    for (std::size_t read = shrunk; read <= grown; ++read)
      EXPECT_EQ(demo.atReads[read].version(), demo.atReads[shrunk].version()) << read;
    const std::string& written = demo.terminal.script.written();
    const std::string message =
        written.substr(demo.writtenAtReads[shrunk], demo.writtenAtReads[shrunk + 1] - demo.writtenAtReads[shrunk]);
    EXPECT_NE(message.find("Please make it larger."), std::string::npos);
    EXPECT_NE(message.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(demo.writtenAtReads[grown], demo.writtenAtReads[shrunk + 1]) << "nothing more while it is small";

    // Large again: the picture drawn whole from a cleared display.
    const std::string back = written.substr(demo.writtenAtReads[grown]);
    EXPECT_NE(back.find("\x1b[?25l"), std::string::npos);
    if (c.form == GraphicsForm::sixel) {
      EXPECT_NE(back.find(cellPixelsRequest), std::string::npos);
      EXPECT_NE(back.find("\x1bP9;1q"), std::string::npos);
      continue;
    }
    AnsiScreen display(80, 25, c.charset);
    display.feed(back.substr(back.find("\x1b[2J")));
    const GraphicsScreen& screen = demo.atReads[grown + 1];
    const std::vector<char32_t> picture = characterPicture(screen, c.charset, 25);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const char32_t cell = picture[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
        const char32_t wanted = c.charset == Charset::utf8 ? cell : cp437ToUnicode(static_cast<std::uint8_t>(cell));
        ASSERT_EQ(display.at(row, column).character, wanted) << row << "," << column;
      }
    }
  }
}

TEST(CoolThingsDemoTest, TheTerminalIsAskedOnlyWhenTheSettingLeavesItOpen) {
  struct Case {
    std::optional<GraphicsForm> setting;
    bool asks;
    bool sixels;
  };
  const Case cases[] = {
      {std::nullopt, true, true}, {GraphicsForm::text, false, false}, {GraphicsForm::sixel, false, true}};
  for (const Case& c : cases) {
    Demo demo(c.setting);
    if (c.asks) demo.type("\x1b[?62;4c");
    demo.type(" ").pause().type("\x1b").pause();
    EXPECT_EQ(demo.run(), Screen::hub);
    const std::string& written = demo.terminal.script.written();
    const auto request = written.find("\x1b[c");
    EXPECT_EQ(request != std::string::npos, c.asks);
    // Asked while the notice shows.
    if (c.asks) {
      EXPECT_GT(request, written.find("<Press Any Key To Continue>"));
    }
    EXPECT_EQ(written.find("\x1bP9;1q") != std::string::npos, c.sixels);
  }
}

}  // namespace
}  // namespace kb
