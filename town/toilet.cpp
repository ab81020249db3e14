// The toilet: one line under whatever the menu left on the screen.
#include "town/town_screens.h"

namespace kb {

Screen toiletScene(ScreenContext& context) {
  Console& console = context.console;
  // Deliberately no clearScreen: the line goes below the menu.
  console.setColor(6);
  console.printLine("You find a good toilet and uuuuhhhh.... it finally comes out.");
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace kb
