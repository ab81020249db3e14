// The bathroom: the stall row and the two walls compared row by row, the
// phrase in its three accepted forms, and the [Z] scene with its refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

const std::vector<std::string> stallRow = {
    R"(  _______  _______  _______  _______  _______  _______)",
    R"( /       \/       \/       \/       \/       \/       \)",
    R"( |       ||       ||       ||       ||       ||       |)",
    R"( |       ==       ==       ==       ==       ==       |)",
    R"( |       ||       ||       ||       ||       ||       |)",
    R"( |°  1   ||°  2   ||°  3   ||°  4   ||°  5   ||°  6   |)",
    R"( |       ||       ||       ||       ||       ||       |)",
    R"( |       ==       ==       ==       ==       ==       |)",
    R"( |       ||       ||       ||       ||       ||       |)",
    R"( \_______/\_______/\_______/\_______/\_______/\_______/)",
};

const std::vector<std::string> firstWall = {
    R"(             ___________________________________)",  R"(            /                                   \)",
    R"(            |                                   |)", R"(            |       for a good time call:       |)",
    R"(            |            5                      |)", R"(            |             5                     |)",
    R"(            |              5-01                 |)", R"(            |                 7                 |)",
    R"(            |                  2                |)", R"(            |                                   |)",
    R"(            |                          ____     |)", R"(            |                       \ /    \ /  |)",
    R"(            |                        -|    |-   |)", R"(            |                         \____/    |)",
    R"(            |                          \__/     |)", R"(            |                                   |)",
    R"(            |                                   |)", R"(            \___________________________________/)",
};

const std::vector<std::string> secondWall = {
    R"(             ___________________________________)",  R"(            /                                   \)",
    R"(            |                                   |)", R"(            |                                   |)",
    R"(            |    to hear s     e                |)", R"(            |             o   n   c a y c       |)",
    R"(            |              m o     r z   a      |)", R"(            |               e             l     |)",
    R"(            |                              l:┐  |)", R"(            |             555-0134  «────────┘  |)",
    R"(            |               a          ____     |)", R"(            |                s      \ /    \ /  |)",
    R"(            |                 k      -|    |-   |)", R"(            |                         \____/    |)",
    R"(            |                   for:   \__/     |)", R"(            |                       Jonno       |)",
    R"(            |                                   |)", R"(            \___________________________________/)",
};

// The CP437 codes of a row without its trailing blanks.
std::string codesOf(const Session& session, int row) {
  std::string codes = session.console.screen().rowCodes(row);
  codes.erase(codes.find_last_not_of(' ') + 1);
  return codes;
}

TEST(Bathroom, StallRowIsDrawnRowByRow) {
  Session session;
  session.console.printLine("left over");
  session.line("q");
  session.run(Screen::stallChooser);
  EXPECT_EQ(session.row(1), "");
  expectRows(session, 2, {"You see six stalls lined up.  Which one will you go into? "}, 6);
  expectRows(session, 3, {"", ""});
  expectRows(session, 5, stallRow, 7);
  // The door knobs are the degree sign of CP437.
  EXPECT_EQ(codesOf(session, 10), " |\xF8  1   ||\xF8  2   ||\xF8  3   ||\xF8  4   ||\xF8  5   ||\xF8  6   |");
  expectRows(session, 15, {"", ""});
  expectRows(session, 17, {"[1] [2] [3] [4] [5] [6] stalls", "[Q]uit", ""}, 2);
  EXPECT_EQ(session.row(20), "Well:> q");
  EXPECT_EQ(session.colourAt(20, 1), 10);
}

TEST(Bathroom, StallRowAnswers) {
  const std::vector<std::string> notice = {std::string(notAvailableNotice)};
  std::vector<AnswerCase> cases = {
      {"1", Screen::firstStall},
      {"2", Screen::secondStall},
      {"q", Screen::barHall},
      {"Q", Screen::barHall},
      // Flashed only: no key is waited for, the redraw clears it at once.
      {"7", Screen::stallChooser, {"Sorry, try again."}, 10, Waits::no},
      {"one", Screen::stallChooser, {"Sorry, try again."}, 10, Waits::no},
  };
  for (const char* typed : {"3", "4", "5", "6"})
    cases.push_back({typed, Screen::stallChooser, notice, 12, Waits::forAKey});
  expectAnswers(Screen::stallChooser, barGoer(), 20, "Well:> ", cases);
}

TEST(Bathroom, BothWallsAreDrawnRowByRow) {
  for (const auto& [screen, wall] :
       {std::pair{Screen::firstStall, firstWall}, std::pair{Screen::secondStall, secondWall}}) {
    SCOPED_TRACE(screen == Screen::firstStall ? "first stall" : "second stall");
    Session session;
    session.console.printLine("left over");
    session.line("q");
    session.run(screen);
    expectRows(session, 1, wall, 8);
    EXPECT_EQ(session.row(19), "");
    EXPECT_EQ(session.row(20), "Well:) q");
    EXPECT_EQ(session.colourAt(20, 1), 12);
  }

  Session second;
  second.line("q");
  second.run(Screen::secondStall);
  EXPECT_EQ(codesOf(second, 9), "            |                              l:\xBF  |");
  EXPECT_EQ(codesOf(second, 10), "            |             555-0134  \xAE\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9  |");
}

TEST(Bathroom, ThePhrasePaysInEitherStallInItsThreeFormsOnly) {
  const std::vector<std::string> paid = {"Damn, it comes out and you get 100 gold!!"};
  const std::vector<std::string> hint = {"Say something like take a shit or something."};
  const auto hundredMore = [](GameState& state) { state.gold = state.gold + 100; };
  for (Screen stall : {Screen::firstStall, Screen::secondStall}) {
    SCOPED_TRACE(stall == Screen::firstStall ? "first stall" : "second stall");
    expectAnswers(stall, barGoer(), 20, "Well:) ",
                  {
                      {"q", Screen::barHall},
                      {"Q", Screen::barHall},
                      {"take a shit", Screen::barHall, paid, 12, Waits::forAKey, hundredMore},
                      {"Take a shit", Screen::barHall, paid, 12, Waits::forAKey, hundredMore},
                      {"TAKE A SHIT", Screen::barHall, paid, 12, Waits::forAKey, hundredMore},
                      {"Take A Shit", stall, hint, 12, Waits::forAKey},
                      {"take a shit!", stall, hint, 12, Waits::forAKey},
                      {"take  a shit", stall, hint, 12, Waits::forAKey},
                      {"", stall, hint, 12, Waits::forAKey},
                  });
  }
}

TEST(Bathroom, EveryVisitPaysAgain) {
  Session session;
  session.state = barGoer();
  session.line("1").line("take a shit").anyKey().line("g").line("2").line("TAKE A SHIT").anyKey().line("q");
  session.runUntil(Screen::stallChooser, Screen::hub);
  EXPECT_EQ(session.last, Screen::hub);
  EXPECT_EQ(session.state.gold, 300);
}

TEST(Bathroom, ZlapSceneIsRefusedToAFemaleCharacterOnly) {
  Session female;
  female.state = barGoer();
  female.state.sexCode = 2;
  female.state.sexAnswer = "f";
  female.console.printLine("left over");
  female.anyKey();
  EXPECT_EQ(female.run(Screen::zlapScene), Screen::barHall);
  EXPECT_TRUE(female.terminal.scriptDone());
  expectRows(female, 1, {"Sorry, you really can't do that!", ""}, 30);

  for (float sexCode : {0.0f, 1.0f}) {
    Session session;
    session.state = barGoer();
    session.state.sexCode = sexCode;
    session.line("r");
    EXPECT_EQ(session.run(Screen::zlapScene), Screen::barHall);
    expectRows(session, 1,
               {"", "You walk into the bathroom into one of the stalls, making sure that no",
                "one else is in the room.  You unzip your pants and find that you are a", "what you call, dumb!!"},
               7);
    expectRows(session, 5, {"", "[S]lap It Around", "[R]econsider and Leave", ""}, 12);
    EXPECT_EQ(session.row(9), "Well:> r");
    EXPECT_EQ(session.colourAt(9, 1), 3);
  }
}

TEST(Bathroom, ZlapSceneAnswers) {
  const std::vector<std::string> slap = {"You take it and slap it hard!!  It feels good!"};
  const std::vector<std::string> stupid = {"Sorry, try again stupid!"};
  expectAnswers(Screen::zlapScene, barGoer(), 9, "Well:> ",
                {
                    {"s", Screen::barHall, slap, 11, Waits::forAKey},
                    {"S", Screen::barHall, slap, 11, Waits::forAKey},
                    {"r", Screen::barHall},
                    {"R", Screen::barHall},
                    {"slap", Screen::zlapScene, stupid, 5, Waits::forAKey},
                });
}

}  // namespace
}  // namespace kb
