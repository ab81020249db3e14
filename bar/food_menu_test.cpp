// The food menu: as drawn, the free dishes that change nothing and the way
// to the bathroom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

TEST(FoodMenu, IsDrawnAndItsAnswers) {
  Session session;
  session.console.printLine("left over");
  session.line("q");
  session.run(Screen::foodMenu);
  expectRows(session, 1, {"You sit down at the bar and ask for some food.  You say.....", ""}, 2);
  expectRows(session, 3, {"[T]-Bone Steak", "[R]ibs", "[H]ave Some Wine", "[G]o To The Bathroom", "[Q]uit", ""}, 10);
  EXPECT_EQ(session.row(9), "Well:) q");
  EXPECT_EQ(session.colourAt(9, 1), 11);

  const std::vector<std::string> ribs = {"You take a bite, it tastes good."};
  const std::vector<std::string> steak = {"You rip it apart and it tastes good."};
  const std::vector<std::string> wine = {"You take a slug and piss your pants."};
  expectAnswers(Screen::foodMenu, barGoer(), 9, "Well:) ",
                {
                    {"r", Screen::foodMenu, ribs, 11, Waits::forAKey},
                    {"R", Screen::foodMenu, ribs, 11, Waits::forAKey},
                    {"t", Screen::foodMenu, steak, 11, Waits::forAKey},
                    {"T", Screen::foodMenu, steak, 11, Waits::forAKey},
                    {"h", Screen::foodMenu, wine, 11, Waits::forAKey},
                    {"H", Screen::foodMenu, wine, 11, Waits::forAKey},
                    {"g", Screen::stallChooser},
                    {"G", Screen::stallChooser},
                    {"q", Screen::barHall},
                    {"Q", Screen::barHall},
                    {"steak", Screen::foodMenu, {"No."}, 2, Waits::forAKey},
                });
}

}  // namespace
}  // namespace kb
