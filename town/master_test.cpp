// The master: the room, the level table with its inclusive thresholds, levels
// that follow a falling experience, and the answers of the prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen/number_format.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

void enterRoom(Session& session, float experience, float level = 1, float maxHitPoints = 20) {
  session.state = testing::character("m");
  session.state.experience = experience;
  session.state.level = level;
  session.state.maxHitPoints = maxHitPoints;
  session.state.hitPoints = 20;
}

TEST(Master, TheRoom) {
  Session session;
  enterRoom(session, 0);
  session.console.printLine("left over from before");
  session.line("q");
  EXPECT_EQ(session.run(Screen::masterScreen), Screen::hub);
  EXPECT_TRUE(session.terminal.scriptDone());  // no key wait on the way out

  std::vector<std::string> expected = {
      "",
      "        You walk into a large room that is really quite large.  You see",
      "Gorm sitting on the ground, praying into a fire pit.  He looks up at you",
      "and stares at you puzzeled.  He says, What do you want my son?",
      "",
      "",
      "[T]ry To Get A Level Raise",
      "[Q]uit To The Main Menu",
      "",
      "Well:> q",
      "",
  };
  std::vector<std::string> shown = session.rows();
  shown.resize(expected.size());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(session.colourAt(2, 9), 2);
  EXPECT_EQ(session.colourAt(7, 1), 5);
  EXPECT_EQ(session.colourAt(10, 1), 11);
}

TEST(Master, TheLevelFollowsTheExperienceUpAndDown) {
  const std::string notEnough = "You don't have enough EXP.";
  struct Case {
    float experience;
    float levelBefore;
    float maxBefore;
    std::string message;
    float levelAfter;
    float maxAfter;
  };
  const Case cases[] = {
      {0, 1, 20, notEnough, 1, 20},
      {999, 1, 20, notEnough, 1, 20},
      {999.9f, 1, 20, notEnough, 1, 20},
      {1000, 1, 20, "You are ready for level 2.", 2, 40},
      {4999, 1, 20, "You are ready for level 2.", 2, 40},
      {5000, 2, 40, "You are ready for level 3.", 3, 50},
      {10000, 3, 50, "You are ready for level 4.", 4, 60},
      {10999, 3, 50, "You are ready for level 4.", 4, 60},
      {11000, 4, 60, "You are ready for level 5.", 5, 65},
      {15000, 5, 65, "You are ready for level 6.", 6, 75},
      {19999, 1, 20, "You are ready for level 6.", 6, 75},
      {20000, 1, 20, "You are ready for level 7.", 7, 90},
      {1e9f, 7, 90, "You are ready for level 7.", 7, 90},
      // Experience lost since the last raise takes the level down with it...
      {4000, 3, 50, "You are ready for level 2.", 2, 40},
      {19999, 7, 90, "You are ready for level 6.", 6, 75},
      // ...but never below the lowest level the table grants.
      {500, 2, 40, notEnough, 2, 40},
      {-100, 3, 50, notEnough, 3, 50},
  };
  for (const Case& c : cases) {
    for (const char* typed : {"t", "T", " t "}) {
      SCOPED_TRACE("experience" + formatNumber(c.experience) + "level" + formatNumber(c.levelBefore) + "typed \"" +
                   typed + "\"");
      Session session;
      enterRoom(session, c.experience, c.levelBefore, c.maxBefore);
      session.line(typed).anyKey();
      GameState expected = session.state;
      expected.level = c.levelAfter;
      expected.maxHitPoints = c.maxAfter;  // the hit points stay as they were

      EXPECT_EQ(session.run(Screen::masterScreen), Screen::masterScreen);
      EXPECT_TRUE(session.terminal.scriptDone());
      EXPECT_TRUE(sameState(session.state, expected));
      std::vector<std::string> screen(25);
      screen[0] = c.message;
      EXPECT_EQ(session.rows(), screen);
      EXPECT_EQ(session.colourAt(1, 1), 11);
    }
  }
}

TEST(Master, OtherAnswersAreScoldedAndEitherCaseLeaves) {
  Session room;
  enterRoom(room, 20000);
  std::vector<testing::AnswerCase> answers;
  testing::addAnswers(answers, {"", "try", "x", "tt", "n"},
                      {"", Screen::masterScreen, {"Stupid shit."}, 11, testing::Waits::forAKey});
  // Both cases of the way out, which neither raises the level nor waits.
  testing::addAnswers(answers, {"q", "Q"}, {"", Screen::hub});
  testing::expectAnswers(Screen::masterScreen, room.state, 10, "Well:> ", answers);
}

}  // namespace
}  // namespace kb
