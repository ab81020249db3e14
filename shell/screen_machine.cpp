// The dispatch loop: the one place that turns a screen's name into its code.
// Screens hand back the next screen instead of calling it, so the stack is as
// deep after a million screens as after one.
#include "shell/screen_machine.h"

#include "shell/screens.h"

namespace kb {

Screen runScreen(Screen screen, Console& console, GameState& state) {
  // No default: the compiler names any screen left out of this switch.
  switch (screen) {
    case Screen::titleScreen: return titleScreen(console, state);
    case Screen::hub: return hub(console, state);
    case Screen::firstMenu: return firstMenu(console, state);
    case Screen::mainMenu: return mainMenu(console, state);
    case Screen::firstQuitPrompt: return firstQuitPrompt(console, state);
    case Screen::newCharacter: return newCharacter(console, state);
    case Screen::quitPrompt: return quitPrompt(console, state);
    case Screen::instructionsScreen: return instructionsScreen(console, state);
    case Screen::helpScreen: return helpScreen(console, state);
    case Screen::playerListScreen: return playerListScreen(console, state);
    case Screen::toiletScene: return toiletScene(console, state);

    // Places not built yet lead straight back to the menu.
    case Screen::bankMenu:
    case Screen::depositScreen:
    case Screen::withdrawalScreen:
    case Screen::robberyScreen:
    case Screen::fieldsScreen:
    case Screen::masterScreen:
    case Screen::barHall:
    case Screen::armoryMenu:
    case Screen::weaponList:
    case Screen::buyPrompt:
    case Screen::storyCorner:
    case Screen::dobbsStory:
    case Screen::mortStory:
    case Screen::stallChooser:
    case Screen::firstStall:
    case Screen::secondStall:
    case Screen::zlapScene:
    case Screen::bartenderScreen:
    case Screen::headRubScreen:
    case Screen::songScreen:
    case Screen::foodMenu:
    case Screen::enemyMenu:
    case Screen::healersHut:
    case Screen::monsterFight:
    case Screen::deathScreen:
    case Screen::escapeFromDeath:
    case Screen::godEncounter:
    case Screen::godFightScreen:
    case Screen::coolThingsDemo:
      return Screen::hub;
  }
  return Screen::hub;
}

void runGame(Console& console, GameState& state, Screen first) {
  Screen screen = first;
  try {
    for (;;) screen = runScreen(screen, console, state);
  } catch (const ProgramEnd&) {
    // endProgram has already left the terminal as it should be.
  }
}

}  // namespace kb
