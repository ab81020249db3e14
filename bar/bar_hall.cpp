// The bar's hall: the room, its ten entries and the three answered here
// ([S], [C] and anything that matches no entry).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

constexpr std::array<std::string_view, 6> room = {
    "        You see many people sitting in the bar.  There is three out of the",
    "ordinary though.  A hot young girl, a large warrior, and a drunken man",
    "singing any song he can think of.  You sit down at the bar and everyone",
    "stares at you for a second but a few minutes pass and everyone starts to",
    "do what they were doing.  You've heard of the girl's name before, it's",
    "Velmara.",
};

constexpr std::array<std::string_view, 4> menu = {
    "[T]alk to The Bar Tender    [L]isten to The Drunk    [E]at Food",
    "[S]hit your Pants           [G]o to The Bathroom     [Z]lap your Monkey",
    "[C]onverse With Your Buds   [F]lirt with The Women   [A]sshole's Armor",
    "                                  [Q]uit",
};

enum class Action { open, shitPants, notAvailable };

struct HallChoice {
  Action action;
  Screen target = Screen::barHall;  // where Action::open goes
};

const std::vector<Answer<HallChoice>>& hallAnswers() {
  static const std::vector<Answer<HallChoice>> answers = {
      {{"t", "T"}, {Action::open, Screen::bartenderScreen}},
      {{"l", "L"}, {Action::open, Screen::songScreen}},
      {{"e", "E"}, {Action::open, Screen::foodMenu}},
      {{"s", "S"}, {Action::shitPants}},
      {{"g", "G"}, {Action::open, Screen::stallChooser}},
      {{"z", "Z"}, {Action::open, Screen::zlapScene}},
      {{"c", "C"}, {Action::notAvailable}},
      {{"f", "F"}, {Action::open, Screen::storyCorner}},
      {{"a", "A"}, {Action::open, Screen::armoryMenu}},
      {{"q", "Q"}, {Action::open, Screen::hub}},
  };
  return answers;
}

}  // namespace

Screen barHall(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  printEmptyLines(console, 4);
  console.setColor(2);
  printLines(console, room);
  printEmptyLines(console, 2);
  console.setColor(12);
  console.printLine("                              Main Menu");
  console.printLine();
  console.setColor(7);
  printLines(console, menu);
  console.setColor(8);
  const HallChoice* choice =
      ask<HallChoice>(console, Reading::line, "Well:> ", hallAnswers(), {.colour = 12, .line = "Invalid--answer"});
  if (!choice) return Screen::barHall;
  switch (choice->action) {
    case Action::open: return choice->target;
    case Action::shitPants:
      // Under the hall, and out of the bar rather than back to it.
      console.setColor(6);
      console.printLine("You take a large shit in your pants, you also get kicked out!!");
      console.waitAnyKey();
      return Screen::hub;
    case Action::notAvailable:
      console.setColor(12);
      console.printLine(notAvailableNotice);
      console.waitAnyKey();
      return Screen::barHall;
  }
  return Screen::barHall;
}

}  // namespace kb
