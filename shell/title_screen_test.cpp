// The title screen: the start values of the game state, the title itself and
// the wait for Enter alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

// The whole screen of the title, row by row.
std::vector<std::string> titleRows() {
  std::vector<std::string> rows(25);
  rows[3] = "                               Knuckleboondock";
  rows[9] = "                          (Press Return To Continue)";
  return rows;
}

TEST(TitleScreen, SetsEveryStartValueAndLeavesTheCharacterAlone) {
  Session session;
  GameState& state = session.state;
  // Values no start value has, so a field the title forgets shows up.
  for (float* field : {&state.gold, &state.specialMovesLeft, &state.hitPoints, &state.foeHitPoints, &state.experience,
                       &state.bankBalance, &state.bankVault, &state.robsLeft, &state.level, &state.fieldWorkLeft,
                       &state.songsLeft, &state.storiesLeft, &state.maxHitPoints, &state.godHitPoints,
                       &state.superAttacksLeft, &state.godKills, &state.weapon})
    *field = -3;
  state.sexCode = 2;
  state.sexAnswer = "f";
  state.playerName = "Kept";
  state.password = "also kept";

  session.line("");
  ASSERT_EQ(session.run(Screen::titleScreen), Screen::hub);

  EXPECT_EQ(state.gold, 100);
  EXPECT_EQ(state.specialMovesLeft, 1);
  EXPECT_EQ(state.hitPoints, 20);
  EXPECT_EQ(state.foeHitPoints, 10);
  EXPECT_EQ(state.experience, 0);
  EXPECT_EQ(state.bankBalance, 0);
  EXPECT_EQ(state.bankVault, 5000);
  EXPECT_EQ(state.robsLeft, 1);
  EXPECT_EQ(state.level, 1);
  EXPECT_EQ(state.fieldWorkLeft, 1);
  EXPECT_EQ(state.songsLeft, 1);
  EXPECT_EQ(state.storiesLeft, 1);
  EXPECT_EQ(state.maxHitPoints, 20);
  EXPECT_EQ(state.godHitPoints, 100);
  EXPECT_EQ(state.superAttacksLeft, 1);
  EXPECT_EQ(state.godKills, 0);
  EXPECT_EQ(state.weapon, 0);
  EXPECT_EQ(state.sexCode, 2);
  EXPECT_EQ(state.sexAnswer, "f");
  EXPECT_EQ(state.playerName, "Kept");
  EXPECT_EQ(state.password, "also kept");
}

TEST(TitleScreen, ShowsTheNameAndThePromptOnAClearedScreen) {
  Session session;
  session.console.printLine("left over from before");
  session.line("");
  session.run(Screen::titleScreen);

  EXPECT_EQ(session.rows(), titleRows());
  EXPECT_EQ(session.colourAt(4, 32), 10);
  EXPECT_EQ(session.colourAt(10, 27), 12);
}

TEST(TitleScreen, OnlyEnterContinues) {
  Session session;
  // Letters, Esc (settled by a pause), a cursor key and Backspace are read and
  // dropped; the key after Enter is left for the next screen.
  session.type("a").type("Q").type("\x1b").pause().type("\x1b[A").type("\b").line("").type("z");
  ASSERT_EQ(session.run(Screen::titleScreen), Screen::hub);
  EXPECT_EQ(session.console.pollKey(), Key::character('z'));
  EXPECT_EQ(session.rows(), titleRows());  // nothing echoed

  Session withoutEnter;
  withoutEnter.type("a").type("\x1b").pause().type("\x1b[A");
  EXPECT_EQ(withoutEnter.run(Screen::titleScreen), std::nullopt);
  EXPECT_TRUE(withoutEnter.ranDry);  // still waiting for Enter
}

}  // namespace
}  // namespace kb
