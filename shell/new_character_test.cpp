// Character creation: the single-key questions, the name and its echo, the
// masked password typed twice, and the opening story that scrolls the screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

// Many of these tests stop typing in the middle of the screen: the screen
// is then still waiting for the player, and shows where the player stood.
void expectStoppedInside(Session& session) {
  EXPECT_EQ(session.run(Screen::newCharacter), std::nullopt);
  EXPECT_TRUE(session.ranDry);
  EXPECT_FALSE(session.ended);
}

TEST(NewCharacter, WelcomeThenTheSexQuestion) {
  Session session;
  session.console.printLine("left over from before");
  session.type("m").line("Bob");
  expectStoppedInside(session);

  EXPECT_EQ(session.rows(1, 14), (std::vector<std::string>{
                                     "",
                                     "",
                                     "",
                                     "        Well, I see you are a new player.  Maybe you've played this before",
                                     "or maybe not.  Well, here's semi-instructions.  What you have to do is get",
                                     "revenge by killing the evil force behind the attacks.  You'll read more about",
                                     "this in a few seconds.  Well, enough blabber from me.  Let's get to the",
                                     "game.",
                                     "",
                                     "",
                                     "Are you (M/F)?",
                                     "",
                                     "What is your name: Bob",
                                     "",
                                 }));
  EXPECT_EQ(session.colourAt(4, 9), 7);
  EXPECT_EQ(session.colourAt(11, 1), 3);
  EXPECT_EQ(session.colourAt(13, 21), 3);
}

TEST(NewCharacter, SexQuestionTakesOnlyMOrFAndEchoesNothing) {
  struct Case {
    std::vector<std::string> keys;
    std::string answer;
    float code;
  };
  const Case cases[] = {
      {{"x", "\r", "y", "m"}, "m", 1},
      {{"\x1b[A", "M"}, "M", 1},
      {{"Y", " ", "F"}, "F", 2},
      {{"f"}, "f", 2},
  };
  for (const Case& c : cases) {
    testing::KeyCase asked{"answer " + c.answer, c.keys};
    asked.keys.push_back("Bob\r");
    asked.stops = testing::Stops::waitingForKeys;
    asked.firstRow = 11;
    asked.rows = {"Are you (M/F)?", "", "What is your name: Bob"};
    asked.change = [&c](GameState& state) {
      state.sexAnswer = c.answer;
      state.sexCode = c.code;
      state.playerName = "Bob";
    };
    testing::expectKeyCases(Screen::newCharacter, GameState{}, {asked});
  }
}

TEST(NewCharacter, NoAsksForTheNameAgainBelowTheFirstOne) {
  Session session;
  // Keys other than Y and N are ignored at the confirmation, without echo.
  session.type("m").line("Ann").type("x").type("\r").type("N").line("Bea").type("y");
  expectStoppedInside(session);

  EXPECT_EQ(session.state.playerName, "Bea");
  EXPECT_EQ(session.rows(13, 24), (std::vector<std::string>{
                                      "What is your name: Ann",
                                      "",
                                      "Is Ann what you want?",
                                      "Well.... (Y/N)?",
                                      "",
                                      "What is your name: Bea",
                                      "",
                                      "Is Bea what you want?",
                                      "Well.... (Y/N)?",
                                      "",
                                      "What is your password:",
                                      "",
                                  }));
}

TEST(NewCharacter, ConfirmationKeys) {
  struct Case {
    const char* key;
    const char* rowAfterTheConfirmation;
  };
  const Case cases[] = {
      {"Y", "What is your password:"},
      {"y", "What is your password:"},
      {"N", "What is your name:"},
      {"n", "What is your name:"},
  };
  for (const Case& c : cases) {
    testing::KeyCase confirmed{std::string("key ") + c.key, {"f", "Ann\r", c.key}};
    confirmed.stops = testing::Stops::waitingForKeys;
    confirmed.firstRow = 18;
    confirmed.rows = {c.rowAfterTheConfirmation};
    confirmed.change = [](GameState& state) {
      state.sexAnswer = "f";
      state.sexCode = 2;
      state.playerName = "Ann";
    };
    testing::expectKeyCases(Screen::newCharacter, GameState{}, {confirmed});
  }
}

TEST(NewCharacter, NameEchoFollowsTheFitRule) {
  struct Case {
    std::string name;
    std::vector<std::string> echo;  // from the row where "Is " starts
  };
  const std::string fits(62, 'x');     // "Is " + name + " what you want?" is exactly 80
  const std::string tooLong(70, 'y');  // " what you want?" no longer fits behind it
  const Case cases[] = {
      {"", {"Is  what you want?", "Well.... (Y/N)?", ""}},
      {fits, {"Is " + fits + " what you want?", "Well.... (Y/N)?", ""}},
      {tooLong, {"Is " + tooLong, " what you want?", "Well.... (Y/N)?"}},
  };
  for (const Case& c : cases) {
    Session session;
    session.type("m").line(c.name);
    expectStoppedInside(session);
    EXPECT_EQ(session.state.playerName, c.name);
    // A long name wraps its own input line, so the echo may start lower.
    const int first = session.findRow("Is ");
    ASSERT_GT(first, 13);
    EXPECT_EQ(session.rows(first, first + 2), c.echo) << c.name.size();
  }
}

TEST(NewCharacter, DifferingPasswordsAreAskedForAgainAndNeverShown) {
  Session session;
  // A different letter, then a difference in case only.
  session.type("m").line("Bob").type("y").line("Xyzzy").line("Xyzzq").line("Plugh").line("plugh");
  expectStoppedInside(session);

  // Two rows have scrolled off the top by now.
  EXPECT_EQ(session.rows(12, 24), (std::vector<std::string>{
                                      "",
                                      "Is Bob what you want?",
                                      "Well.... (Y/N)?",
                                      "",
                                      "What is your password: *****",
                                      "Could you repeat that: *****",
                                      "Well, retry that.",
                                      "",
                                      "What is your password: *****",
                                      "Could you repeat that: *****",
                                      "Well, retry that.",
                                      "",
                                      "What is your password:",
                                  }));
  for (const char* typed : {"Xyzz", "Plugh", "plugh"})
    EXPECT_EQ(session.terminal.written().find(typed), std::string::npos) << typed;
}

TEST(NewCharacter, StoresTheCharacterTellsTheStoryAndGoesToTheHub) {
  Session session;
  session.state.gold = 103;  // gathered at the first menu
  session.type("F").line("Zed").type("Y").line("s e c").line("s e c").type("\x1b[B");
  ASSERT_EQ(session.run(Screen::newCharacter), Screen::hub);
  EXPECT_TRUE(session.terminal.scriptDone());  // the cursor key was the key it waited for

  EXPECT_EQ(session.state.sexAnswer, "F");
  EXPECT_EQ(session.state.sexCode, 2);
  EXPECT_EQ(session.state.playerName, "Zed");
  EXPECT_EQ(session.state.password, "s e c");
  EXPECT_EQ(session.state.gold, 103);

  // 47 lines in all: the screen scrolled 24 times. The key line was ended on
  // row 24, which moved it up to row 23 and left the cursor on the blank
  // row 24 below it.
  const ScreenModel& screen = session.console.screen();
  EXPECT_EQ(screen.scrollsSinceClear(), 24u);
  EXPECT_EQ(screen.cursorRow(), 24);
  const std::vector<std::string> expected = {
      "",
      "",
      "        Now that you've answered those small questions, now we have to",
      "start the game.......  You wake up in a small tavern, not knowing where",
      "you are.  You ask everyone where this place is but everyone just laughs",
      "at you.  So, you take out your Sub-Machine gun and blow them all away!!",
      "Now, no one is laughing anymore except for you.  You walk out and see it's",
      "around the 2100's.  You see about 10 guards heading for you with huge guns",
      "that look like they'll incinerate you with one hit.  They fire..... and",
      "you jump behind a storage tank filled with oil.  They hit the tank and it",
      "goes up in flames.  Letting you make a quick escape out of the town.  Now",
      "what you must do is take over the evil force that is making the town do",
      "what they don't want to do.  They make farmers and store workers as slaves!",
      "They take young childeren and whip them for fun.  What really gets to you is",
      "is you couldn't save your family from when they came to your house.  You",
      "were helpless and wanted revenge from them killing your parents in front of",
      "your eyes.  Revenge is all you ask for.",
      "",
      "",
      "",
      "",
      "",
      "                          <Press any key to Continue>",
      "",
      "",
  };
  EXPECT_EQ(session.rows(), expected);
  EXPECT_EQ(session.colourAt(3, 9), 9);
  EXPECT_EQ(session.colourAt(17, 1), 9);
  EXPECT_EQ(session.colourAt(23, 27), 4);
}

}  // namespace
}  // namespace kb
