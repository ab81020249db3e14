// The bar's hall: the room as drawn, its ten entries and the answers it
// handles itself, and the once-a-run offers that outlast a visit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

const std::vector<std::string> room = {
    "        You see many people sitting in the bar.  There is three out of the",
    "ordinary though.  A hot young girl, a large warrior, and a drunken man",
    "singing any song he can think of.  You sit down at the bar and everyone",
    "stares at you for a second but a few minutes pass and everyone starts to",
    "do what they were doing.  You've heard of the girl's name before, it's",
    "Velmara.",
};
const std::vector<std::string> menu = {
    "[T]alk to The Bar Tender    [L]isten to The Drunk    [E]at Food",
    "[S]hit your Pants           [G]o to The Bathroom     [Z]lap your Monkey",
    "[C]onverse With Your Buds   [F]lirt with The Women   [A]sshole's Armor",
    "                                  [Q]uit",
};

void expectHall(const Session& session) {
  expectRows(session, 1, {"", "", "", ""});
  expectRows(session, 5, room, 2);
  expectRows(session, 11, {"", "", "                              Main Menu", ""}, 12);
  expectRows(session, 15, menu, 7);
  EXPECT_EQ(session.colourAt(19, 1), 8);
}

TEST(BarHall, IsDrawnOnAClearedScreen) {
  Session session;
  session.console.printLine("left over from the menu");
  session.line("q");
  session.run(Screen::barHall);
  expectHall(session);
  EXPECT_EQ(session.row(19), "Well:> q");
}

TEST(BarHall, Answers) {
  const GameState before = barGoer();
  std::vector<AnswerCase> cases = {
      {"t", Screen::bartenderScreen},
      {"T", Screen::bartenderScreen},
      {"l", Screen::songScreen},
      {"L", Screen::songScreen},
      {"e", Screen::foodMenu},
      {"E", Screen::foodMenu},
      {"g", Screen::stallChooser},
      {"G", Screen::stallChooser},
      {"z", Screen::zlapScene},
      {"Z", Screen::zlapScene},
      {"f", Screen::storyCorner},
      {"F", Screen::storyCorner},
      {"a", Screen::armoryMenu},
      {"A", Screen::armoryMenu},
      {"q", Screen::hub},
      {"Q", Screen::hub},
  };
  const std::vector<std::string> pants = {"You take a large shit in your pants, you also get kicked out!!"};
  const std::vector<std::string> notice = {std::string(notAvailableNotice)};
  const std::vector<std::string> invalid = {"Invalid--answer"};
  cases.push_back({"s", Screen::hub, pants, 6, Waits::forAKey});
  cases.push_back({"S", Screen::hub, pants, 6, Waits::forAKey});
  cases.push_back({"c", Screen::barHall, notice, 12, Waits::forAKey});
  cases.push_back({"C", Screen::barHall, notice, 12, Waits::forAKey});
  // The whole line counts: no outer blanks are dropped and no word is read.
  for (const char* typed : {"quit", "", " q", "q ", "x", "tt"})
    cases.push_back({typed, Screen::barHall, invalid, 12, Waits::forAKey});
  expectAnswers(Screen::barHall, before, 19, "Well:> ", cases);
}

TEST(BarHall, AfterAnInvalidAnswerTheWholeHallIsDrawnAgain) {
  Session session;
  session.line("x").anyKey().line("q");
  EXPECT_EQ(session.run(Screen::barHall), Screen::barHall);
  EXPECT_EQ(session.run(Screen::barHall), Screen::hub);
  expectHall(session);
  EXPECT_EQ(session.row(19), "Well:> q");
  EXPECT_EQ(session.row(20), "");
}

// The drunk's song and the personal story are kept in the game state, so
// leaving the bar for the main menu and coming back does not bring them back.
TEST(BarHall, OnceARunOffersStayGoneAfterLeavingTheBar) {
  Session session;
  session.state = barGoer();
  session.line("o");                     // the main menu: into the bar
  session.line("l").line("r").anyKey();  // the drunk sings Red Roses
  session.line("f").line("m").anyKey();  // the father story
  session.line("q");                     // out to the main menu
  session.line("o");                     // and back into the bar
  session.line("l").line("q").anyKey();  // the drunk: only [R]un Away is an answer now
  session.line("r");
  session.line("f");  // the girls: the short menu
  session.hangUp();
  const std::vector<Screen> trail = session.runUntil(Screen::mainMenu, Screen::titleScreen);
  EXPECT_TRUE(session.ended);

  EXPECT_EQ(trail, (std::vector<Screen>{Screen::mainMenu, Screen::barHall, Screen::songScreen, Screen::barHall,
                                        Screen::storyCorner, Screen::mortStory, Screen::barHall, Screen::hub,
                                        Screen::mainMenu, Screen::barHall, Screen::songScreen, Screen::songScreen,
                                        Screen::barHall, Screen::storyCorner}));
  EXPECT_EQ(session.state.songsLeft, 0);
  EXPECT_EQ(session.state.storiesLeft, 0);
  EXPECT_EQ(session.state.hitPoints, 30);
  expectRows(session, 5,
             {"[L]ittle Red Riding Hood", "[T]hree Little Pigs",
              "[S]crew The Girls, You got more important things to do!", "", "Well:)"});
}

}  // namespace
}  // namespace kb
