// The fields: the run's one action, work for gold at a high level or a talk
// that restores the hit points at a low one, then only the way back.
#include <array>
#include <string>
#include <string_view>

#include "core/screen_helpers.h"
#include "town/town_screens.h"

namespace kb {

namespace {

enum class FieldAction { work, ask, leave };

using FieldAnswer = Answer<FieldAction>;

const std::array<FieldAnswer, 3> fullFaceAnswers = {{
    {{"w", "W"}, FieldAction::work},
    {{"a", "A"}, FieldAction::ask},
    {{"f", "F"}, FieldAction::leave},
}};
// Once the action is spent, work and ask are answers like any wrong one.
const std::array<FieldAnswer, 1> shortFaceAnswers = {{
    {{"f", "F"}, FieldAction::leave},
}};

constexpr std::string_view leaveEntry = "[F]unk `Dis and Go to the Main Menu";
constexpr std::string_view doneForTheDay = "You aren't strong enough to do that again this day.";

// Whether the day's one action (work or a question) is still on offer; it
// decides the menu and which answers the fields take.
enum class DayAction { left, spent };

void drawFields(Console& console, DayAction dayAction) {
  console.clearScreen();
  console.setColor(2);
  console.printLine();
  printLines(console, {
                          "You walk into the fields, not knowing what's there.  You see many people",
                          "working very hard.  You hear lots of yelling and swaring.  You seem to",
                          "like this place.  You find it relaxing and soothing.",
                      });
  console.setColor(7);
  console.printLine();
  if (dayAction == DayAction::left) {
    console.printLine("[W]ork In The Fields");
    console.printLine("[A]sk Someone Something");
  }
  console.printLine(leaveEntry);
  console.printLine();
}

// The day's action: work pays from level 7, a question heals up to level 3;
// either uses the action up. Refused by the level, nothing changes and the
// action stays on offer.
void takeDayAction(Console& console, GameState& state, FieldAction action) {
  if (action == FieldAction::work && state.level >= 7) {
    console.printLine("You goto the fields to work and you find a sack of 20 gold.");
    console.setColor(11);
    console.printLine(doneForTheDay);
    state.gold = state.gold + 20;
    console.waitAnyKey();
    state.fieldWorkLeft = 0;
  } else if (action == FieldAction::ask && state.level <= 3) {
    console.printLine("They have a good conversation with you (you seem upto full strength).");
    console.setColor(11);
    console.printLine(doneForTheDay);
    console.waitAnyKey();
    state.hitPoints = state.maxHitPoints;
    state.fieldWorkLeft = 0;
  } else {
    console.printLine(action == FieldAction::work ? "Sorry, you aren't strong enough yet!!"
                                                  : "They just walk away and laugh.");
    console.waitAnyKey();
  }
}

}  // namespace

Screen fieldsScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  const DayAction dayAction = state.fieldWorkLeft != 0 ? DayAction::left : DayAction::spent;
  drawFields(console, dayAction);
  console.setColor(10);
  const FieldAction* action =
      ask<FieldAction>(console, Reading::item, "Well:) ",
                       dayAction == DayAction::left ? std::span<const FieldAnswer>(fullFaceAnswers) : shortFaceAnswers,
                       {.colour = 11, .line = "Sorry, try again (DUMBASS)."});
  if (!action) return Screen::fieldsScreen;
  if (*action == FieldAction::leave) return Screen::hub;
  takeDayAction(console, state, *action);
  return Screen::fieldsScreen;
}

}  // namespace kb
