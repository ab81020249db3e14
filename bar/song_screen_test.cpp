// The drunk: both faces of the song screen, the songs and what they give,
// and the refusal that keeps the offer open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

GameState atLevel(float level, float songsLeft = 1) {
  GameState state = barGoer();
  state.level = level;
  state.songsLeft = songsLeft;
  return state;
}

TEST(SongScreen, TwoFaces) {
  Session willSing;
  willSing.state = atLevel(1);
  willSing.console.printLine("left over");
  willSing.line("q");
  willSing.run(Screen::songScreen);
  expectRows(willSing, 1, {"", "He asks you what song you want him to sing?"}, 2);
  expectRows(willSing, 3, {"", "[R]ed Roses Red Roses", "[L]ivin' on The Edge", "[Q]uit"}, 11);
  EXPECT_EQ(willSing.row(7), "");
  EXPECT_EQ(willSing.row(8), "Well:> q");
  EXPECT_EQ(willSing.colourAt(8, 1), 10);

  Session hasSung;
  hasSung.state = atLevel(1, 0);
  hasSung.line("r");
  hasSung.run(Screen::songScreen);
  expectRows(hasSung, 1, {"", "He asks you what song you want him to sing?"}, 2);
  expectRows(hasSung, 3, {"", "[R]un Away", ""}, 11);
  EXPECT_EQ(hasSung.row(6), "Well:> r");
  EXPECT_EQ(hasSung.colourAt(6, 1), 10);
}

TEST(SongScreen, AnswersWhileHeStillSings) {
  const std::vector<std::string> roses = {"The song seems to have raised your hitpoints by 5."};
  const std::vector<std::string> gold = {"You seem to have more gold in your pocket."};
  const std::vector<std::string> refused = {"You can't take the music!!"};
  const auto sungRoses = [](GameState& state) {
    state.hitPoints = state.hitPoints + 5;
    state.songsLeft = 0;
  };
  const auto sungEdge = [](GameState& state) {
    state.gold = state.gold + 100;
    state.songsLeft = 0;
  };
  for (float level : {1.0f, 4.0f, 4.5f}) {
    expectAnswers(Screen::songScreen, atLevel(level), 8, "Well:> ",
                  {
                      {"r", Screen::barHall, roses, 10, Waits::forAKey, sungRoses},
                      {"R", Screen::barHall, roses, 10, Waits::forAKey, sungRoses},
                      // Refused: he has not sung, so the offer stays.
                      {"l", Screen::barHall, refused, 10, Waits::forAKey},
                      {"L", Screen::barHall, refused, 10, Waits::forAKey},
                      {"q", Screen::barHall},
                      {"Q", Screen::barHall},
                      {"sing", Screen::songScreen, {"No."}, 2, Waits::forAKey},
                  });
  }
  for (float level : {5.0f, 7.0f}) {
    expectAnswers(Screen::songScreen, atLevel(level), 8, "Well:> ",
                  {
                      {"l", Screen::barHall, gold, 10, Waits::forAKey, sungEdge},
                      {"L", Screen::barHall, gold, 10, Waits::forAKey, sungEdge},
                  });
  }
  // Red Roses heals past the maximum: there is no cap.
  GameState full = atLevel(1);
  full.hitPoints = full.maxHitPoints;
  expectAnswers(Screen::songScreen, full, 8, "Well:> ",
                {{"r", Screen::barHall, roses, 10, Waits::forAKey, [&](GameState& state) {
                    state.hitPoints = full.maxHitPoints + 5;
                    state.songsLeft = 0;
                  }}});
}

TEST(SongScreen, AnswersOnceHeHasSung) {
  const std::vector<std::string> no = {"No."};
  expectAnswers(Screen::songScreen, atLevel(5, 0), 6, "Well:> ",
                {
                    {"r", Screen::barHall},
                    {"R", Screen::barHall},
                    {"q", Screen::songScreen, no, 2, Waits::forAKey},
                    {"l", Screen::songScreen, no, 2, Waits::forAKey},
                    {"L", Screen::songScreen, no, 2, Waits::forAKey},
                });
}

}  // namespace
}  // namespace kb
