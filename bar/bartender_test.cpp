// The bartender and the head rub: both screens as drawn, their answers, and
// the two ends of the program that the lesson brings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

TEST(Bartender, IsDrawnAndItsAnswers) {
  Session session;
  session.console.printLine("left over");
  session.line("s");
  session.run(Screen::bartenderScreen);
  EXPECT_EQ(session.row(1), "");
  expectRows(session, 2,
             {"You ask the barmaid where the tender is and she points to a old man sitting",
              "in a chair, playing poker.  She tells you, you better speak up a bit, he's",
              "not as keen as he used to be.  You walk over and well......"},
             2);
  expectRows(session, 5, {"", "[A]sk If You Can Touch His bald Head", "[S]crew it, I hate talking to him", ""}, 9);
  EXPECT_EQ(session.colourAt(9, 1), 3);

  const std::vector<std::string> tryAgain = {"Try again."};
  expectAnswers(Screen::bartenderScreen, barGoer(), 9, "Well:> ",
                {
                    {"a", Screen::headRubScreen},
                    {"A", Screen::headRubScreen},
                    {"s", Screen::barHall},
                    {"S", Screen::barHall},
                    {"ask", Screen::bartenderScreen, tryAgain, 12, Waits::forAKey},
                });
}

TEST(HeadRub, IsDrawnAndItsAnswers) {
  Session session;
  session.line("s");
  session.run(Screen::headRubScreen);
  EXPECT_EQ(session.row(1), "");
  expectRows(session, 2,
             {"You ask to touch his round, bald, shining head, he says, sure.",
              "You rub it really hard and you finally see yourself in it.  He says, not",
              "to worry, my son, to take a dump you must overcome your fear of hights.",
              "Wait, that's not it.  If you want to learn a special move you must be ",
              "level 7 or higher.  If you are not.  Then you will die."},
             2);
  expectRows(session, 7,
             {"", "[L]earn a Special Move (don't do this when you're level 6 or below)", "[R]ub his head again",
              "[S]crew You, I don't want to hear this garbage!!", ""},
             10);
  EXPECT_EQ(session.colourAt(12, 1), 8);

  expectAnswers(Screen::headRubScreen, barGoer(), 12, "Well:> ",
                {
                    {"r", Screen::headRubScreen},
                    {"R", Screen::headRubScreen},
                    {"s", Screen::barHall},
                    {"S", Screen::barHall},
                    {"learn", Screen::headRubScreen, {"No."}, 2, Waits::forAKey},
                });
}

// Below level 7 the lesson says why and ends the program after a key; from
// level 7 on it ends it at once, without a word. Either way nothing changes
// and no player log is written.
TEST(HeadRub, TheLessonEndsTheProgram) {
  for (const char* typed : {"l", "L"}) {
    GameState levelSix = barGoer();
    levelSix.level = 6;
    expectAnswers(Screen::headRubScreen, levelSix, 12, "Well:> ",
                  {{typed, std::nullopt, {"I told you not to try this."}, 8, Waits::forAKey}});

    for (float level : {7.0f, 8.0f}) {
      GameState levelSeven = barGoer();
      levelSeven.level = level;
      expectAnswers(Screen::headRubScreen, levelSeven, 12, "Well:> ", {{typed, std::nullopt}});
    }
  }

  // The wait below level 7 is real: without a key the program has not ended.
  Session waiting;
  waiting.state = barGoer();
  waiting.state.level = 6.5f;
  waiting.line("l");
  waiting.run(Screen::headRubScreen);
  EXPECT_TRUE(waiting.ranDry);
  EXPECT_FALSE(waiting.ended);
}

}  // namespace
}  // namespace kb
