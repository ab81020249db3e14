// The title screen: the first screen of a run. It gives the game state its
// start values, shows the game's name and waits for Enter.
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

namespace {

// The start values, in the order of the record. The character's own fields
// (sexCode and the texts) are left alone: they stay empty until one is made.
void setStartValues(GameState& state) {
  state.gold = 100;
  state.specialMovesLeft = 1;
  state.hitPoints = 20;
  state.foeHitPoints = 10;
  state.experience = 0;
  state.bankBalance = 0;
  state.bankVault = 5000;
  state.robsLeft = 1;
  state.level = 1;
  state.fieldWorkLeft = 1;
  state.songsLeft = 1;
  state.storiesLeft = 1;
  state.maxHitPoints = 20;
  state.godHitPoints = 100;
  state.superAttacksLeft = 1;
  state.godKills = 0;
  state.weapon = 0;
}

}  // namespace

Screen titleScreen(ScreenContext& context) {
  auto& [console, state, settings] = context;
  setStartValues(state);

  console.clearScreen();
  printEmptyLines(console, 2);
  console.setColor(10);
  console.printLine();
  console.printLine("                               Knuckleboondock");
  console.setColor(12);
  printEmptyLines(console, 5);
  console.printLine("                          (Press Return To Continue)");

  console.waitEnter();
  return Screen::hub;
}

}  // namespace kb
