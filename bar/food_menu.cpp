// The food menu: three free dishes that change nothing, and the way to the
// bathroom.
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

enum class Action { eat, open };

struct FoodChoice {
  Action action;
  std::string_view taste = {};      // what Action::eat says
  Screen target = Screen::barHall;  // where Action::open goes
};

const std::vector<Answer<FoodChoice>>& foodAnswers() {
  static const std::vector<Answer<FoodChoice>> answers = {
      {{"r", "R"}, {Action::eat, "You take a bite, it tastes good."}},
      {{"t", "T"}, {Action::eat, "You rip it apart and it tastes good."}},
      {{"h", "H"}, {Action::eat, "You take a slug and piss your pants."}},
      {{"g", "G"}, {Action::open, {}, Screen::stallChooser}},
      {{"q", "Q"}, {Action::open, {}, Screen::barHall}},
  };
  return answers;
}

}  // namespace

Screen foodMenu(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.setColor(2);
  console.printLine("You sit down at the bar and ask for some food.  You say.....");
  console.printLine();
  console.setColor(10);
  printLines(console, {"[T]-Bone Steak", "[R]ibs", "[H]ave Some Wine", "[G]o To The Bathroom", "[Q]uit"});
  console.printLine();
  // The dishes' lines stay in the prompt's colour.
  console.setColor(11);
  const FoodChoice* choice =
      ask<FoodChoice>(console, Reading::item, "Well:) ", foodAnswers(), {.colour = 2, .line = "No."});
  if (!choice) return Screen::foodMenu;
  switch (choice->action) {
    case Action::eat:
      console.printLine(choice->taste);
      console.waitAnyKey();
      return Screen::foodMenu;
    case Action::open: return choice->target;
  }
  return Screen::foodMenu;
}

}  // namespace kb
