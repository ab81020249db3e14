// The title screen: the first screen of a run. It gives the game state its
// start values, shows the game's name and waits for Enter.
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

Screen titleScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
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
