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

}  // namespace

Screen fieldsScreen(ScreenContext& context) {
  auto& [console, state, settings] = context;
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

  const bool actionLeft = state.fieldWorkLeft != 0;
  if (actionLeft) {
    console.printLine("[W]ork In The Fields");
    console.printLine("[A]sk Someone Something");
  }
  console.printLine(leaveEntry);
  console.printLine();

  console.setColor(10);
  const std::string answer = console.inputText("Well:) ");
  const FieldAction* action = actionLeft ? findAnswer<FieldAction>(fullFaceAnswers, answer)
                                         : findAnswer<FieldAction>(shortFaceAnswers, answer);
  if (!action) {
    console.setColor(11);
    console.printLine("Sorry, try again (DUMBASS).");
    console.waitAnyKey();
    return Screen::fieldsScreen;
  }

  switch (*action) {
    case FieldAction::work:
      if (state.level < 7) break;
      console.printLine("You goto the fields to work and you find a sack of 20 gold.");
      console.setColor(11);
      console.printLine(doneForTheDay);
      state.gold = state.gold + 20;
      console.waitAnyKey();
      state.fieldWorkLeft = 0;
      return Screen::fieldsScreen;
    case FieldAction::ask:
      if (state.level > 3) break;
      console.printLine("They have a good conversation with you (you seem upto full strength).");
      console.setColor(11);
      console.printLine(doneForTheDay);
      console.waitAnyKey();
      state.hitPoints = state.maxHitPoints;
      state.fieldWorkLeft = 0;
      return Screen::fieldsScreen;
    case FieldAction::leave: return Screen::hub;
  }

  // Refused by the level: nothing changes and the action stays on offer.
  console.printLine(*action == FieldAction::work ? "Sorry, you aren't strong enough yet!!"
                                                 : "They just walk away and laugh.");
  console.waitAnyKey();
  return Screen::fieldsScreen;
}

}  // namespace kb
