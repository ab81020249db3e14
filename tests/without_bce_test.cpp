// A whole session on a terminal whose erase leaves its own background (GNU
// screen without bce) and whose own background is not black: after every
// frame, each cell of the game's 80x25 is in the game's colours, on black,
// and shows what the console's model holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::AnsiScreen;
using testing::Session;

// The first menu's information screens, the toilet and the graphics demo in
// characters, a new character, then the main menu's information screens,
// the bank, the bar and the enemy menu, and quitting without saving.
const std::vector<std::string> sessionKeys = {
    "\r",  // title
    "i\r", " ",    "h\r",    " ", "l\r",      " ",        "t\r",
    " ",                                                        // first menu: instructions, help, players, toilet
    "a\r", " ",                                                 // the demo: its notice, then the drawing
    "x",   "\x1b",                                              // a key drawn over, then Esc
    "n\r", "f",    "Hero\r", "y", "secret\r", "secret\r", " ",  // a new character and the story
    "i\r", " ",    "l\r",    " ",                               // main menu: instructions, players
    "b\r", "q",                                                 // the bank and back
    "o\r", "q\r",                                               // the bar and back
    "s\r", "q",                                                 // the enemy menu and back
};

// With REP too (which the renderer uses in UTF-8 only), every cell is as
// before.
TEST(WithoutBce, EveryCellOfEveryScreenIsInTheGamesColoursWithOrWithoutRep) {
  struct Case {
    Charset charset;
    CharacterRepeat repeat;
  };
  for (const auto [charset, repeat] :
       {Case{Charset::utf8, CharacterRepeat::absent}, Case{Charset::utf8, CharacterRepeat::present},
        Case{Charset::cp437, CharacterRepeat::absent}, Case{Charset::cp437, CharacterRepeat::present}}) {
    SCOPED_TRACE(std::string(charset == Charset::utf8 ? "utf8" : "cp437") +
                 (repeat == CharacterRepeat::present ? " rep" : " no rep"));
    TerminalCapabilities capabilities;
    capabilities.erase = BackgroundErase::terminalDefault;
    capabilities.repeat = repeat;
    Session session(charset, capabilities);
    session.settings.graphics = GraphicsForm::text;
    for (const std::string& keys : sessionKeys) {
      session.type(keys);
      // Lets a lone Esc settle and the demo's timed passes run.
      session.pause().pause().pause();
    }
    AnsiScreen terminal(80, 25, charset, AnsiScreen::Dialect::ecma48, AnsiScreen::Erase::defaultBackground);
    std::size_t sent = 0;
    int frames = 0;
    bool failed = false;
    std::set<Screen> seen;
    session.terminal.onRead = [&] {
      if (failed) return;
      const std::string& written = session.terminal.written();
      terminal.feed(std::string_view(written).substr(sent));
      sent = written.size();
      ++frames;
      const bool graphics = session.graphics.inGraphicsMode();
      for (int row = 1; row <= ScreenModel::rows && !failed; ++row) {
        for (int column = 1; column <= ScreenModel::columns && !failed; ++column) {
          const AnsiScreen::Glyph& shown = terminal.at(row, column);
          if (shown.background != AnsiScreen::Background::black) {
            ADD_FAILURE() << "frame " << frames << ": cell " << row << "," << column << " not on black";
            failed = true;
          }
          if (graphics || row > ScreenModel::textRows) continue;
          const Cell& cell = session.console.screen().cell(row, column);
          if (shown.character != cp437ToUnicode(cell.code) || (cell.code != ' ' && shown.colour != cell.colour)) {
            ADD_FAILURE() << "frame " << frames << ": cell " << row << "," << column << " differs from the model";
            failed = true;
          }
        }
      }
    };
    const std::vector<Screen> trail = session.runUntil(Screen::titleScreen, Screen::quitPrompt);
    seen.insert(trail.begin(), trail.end());
    for (const Screen screen : {Screen::coolThingsDemo, Screen::bankMenu, Screen::barHall, Screen::enemyMenu,
                                Screen::mainMenu, Screen::toiletScene}) {
      EXPECT_TRUE(seen.count(screen)) << "the keys no longer reach screen " << static_cast<int>(screen);
    }
    EXPECT_GT(frames, 20);
  }
}

}  // namespace
}  // namespace kb
