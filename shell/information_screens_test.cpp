// The instructions, the online help and the list of players: their texts,
// colours and blank lines, and the key that leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using namespace kb::literals;
using testing::Session;

const std::string pressAnyKey = "(Press Any Key To Continue)";

TEST(InformationScreensTest, TextsColoursAndTheWayBack) {
  struct Case {
    Screen screen;
    std::vector<std::string> rows;  // from row 1; every later row is blank
    std::vector<testing::ColourAt> colours;
  };
  const Case cases[] = {
      {Screen::instructionsScreen,
       {"", "", "", "", "        The instructions for this game is easy.  All you have to do is",
        "fight all of the players and then get to around the twentieth level and",
        "then fight God.  Yeah, try and kill him.  He's me.",
        "Also there are different options like [D]is a Player, which, well, is self", "explanitory.", "",
        std::string(25, ' ') + pressAnyKey},
       {{5, 9, 7}, {9, 1, 7}, {11, 26, 19}}},
      // The help keeps the colour the menu left (12 here).
      {Screen::helpScreen,
       {"", "", "", "        This is the online help.  All of the commands on the Main Menu are",
        "just about Self-Explainitory.  If you have any questions, then just ask",
        "the SysOp.  The SysOp has a text file that has an in-depth explaination of", "all of the commands.", "",
        std::string(25, ' ') + pressAnyKey},
       {{4, 9, 12}, {7, 1, 12}, {9, 26, 17}}},
      {Screen::playerListScreen,
       {"", "________________________List Of Players_______________________", "", "1.", "", "", "", "",
        std::string(24, ' ') + pressAnyKey},
       {{2, 1, 13}, {4, 1, 10}, {9, 25, 11}}},
  };
  const auto afterTheMenu = [](Session& session) {
    session.console.setColor(12);
    for (int line = 0; line < 20; ++line) session.console.printLine("what the menu left");
  };
  for (const Case& c : cases) {
    testing::KeyCase run{"screen " + std::to_string(static_cast<int>(c.screen)), {"\x1b[A"}, Screen::hub};
    run.thenPause = testing::ThenPause::yes;  // a cursor key ends the wait, taken whole
    run.rows = c.rows;
    run.colours = c.colours;
    run.below = testing::Below::blank;
    testing::expectKeyCases(c.screen, GameState{}, {run}, afterTheMenu);
  }
}

// The one entry is the current player, named exactly as typed.
TEST(InformationScreensTest, PlayerListShowsTheNameAsTyped) {
  for (const std::string name : {"", "  Sir  Bob  ", "Ωmega"}) {
    Session session;
    session.state.playerName = toCp437(name);
    session.anyKey();
    EXPECT_EQ(session.run(Screen::playerListScreen), Screen::hub);
    std::string expected = "1. " + toCp437(name);
    const std::string shown = session.console.screen().rowCodes(4);
    EXPECT_EQ(shown, expected + std::string(80 - expected.size(), ' ')) << name;
    for (std::size_t column = 1; column <= expected.size(); ++column)
      EXPECT_EQ(session.colourAt(4, static_cast<int>(column)), 10) << name << " column " << column;
  }
}

}  // namespace
}  // namespace kb
