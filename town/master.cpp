// The master's room: Gorm sets the level and the hit point maximum from the
// experience, whichever way it has moved since the last visit.
#include <array>
#include <string>
#include <string_view>

#include "core/screen_helpers.h"
#include "town/town_screens.h"

namespace kb {

namespace {

struct LevelRow {
  float experienceNeeded;  // reached when experience is at least this
  std::string_view message;
  float level;
  float maxHitPoints;
};

// From the top, the first row the experience reaches is taken. Level 1 is
// only where a character starts: no row gives it, so a player below 1000
// keeps whatever level was last granted.
constexpr std::array<LevelRow, 6> levelTable = {{
    {20000, "You are ready for level 7.", 7, 90},
    {15000, "You are ready for level 6.", 6, 75},
    {11000, "You are ready for level 5.", 5, 65},
    {10000, "You are ready for level 4.", 4, 60},
    {5000, "You are ready for level 3.", 3, 50},
    {1000, "You are ready for level 2.", 2, 40},
}};

enum class MasterAction { raise, leave };

const std::array<Answer<MasterAction>, 2> masterAnswers = {{
    {{"t", "T"}, MasterAction::raise},
    {{"q", "Q"}, MasterAction::leave},
}};

// The raise costs nothing and heals nothing: the hit points stay as they are,
// even above a lowered maximum.
void levelRaise(Console& console, GameState& state) {
  console.clearScreen();
  for (const LevelRow& row : levelTable) {
    if (state.experience >= row.experienceNeeded) {
      console.printLine(row.message);
      state.level = row.level;
      state.maxHitPoints = row.maxHitPoints;
      return;
    }
  }
  console.printLine("You don't have enough EXP.");
}

}  // namespace

Screen masterScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(2);
  console.printLine();
  printLines(console, {
                          "        You walk into a large room that is really quite large.  You see",
                          "Gorm sitting on the ground, praying into a fire pit.  He looks up at you",
                          "and stares at you puzzeled.  He says, What do you want my son?",
                          "",
                      });
  console.setColor(5);
  printLines(console, {"", "[T]ry To Get A Level Raise", "[Q]uit To The Main Menu", ""});

  console.setColor(11);
  const MasterAction* action =
      ask<MasterAction>(console, Reading::item, "Well:> ", masterAnswers, {.line = "Stupid shit."});
  if (!action) return Screen::masterScreen;
  if (*action == MasterAction::leave) return Screen::hub;
  levelRaise(console, state);
  console.waitAnyKey();
  return Screen::masterScreen;
}

}  // namespace kb
