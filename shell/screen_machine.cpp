// The dispatch loop: the one place that turns a screen's name into its code,
// and so the one place that includes every place's screens. Screens hand back
// the next screen instead of calling it, so the stack is as deep after a
// million screens as after one.
#include "shell/screen_machine.h"

#include "combat/combat_screens.h"
#include "extras/extras_screens.h"
#include "shell/screen_helpers.h"
#include "shell/shell_screens.h"
#include "town/bar/bar_screens.h"
#include "town/town_screens.h"

namespace kb {

namespace {

// A place whose screens are still being built says so and goes back to the
// menu, rather than leaving the player in front of nothing.
Screen stillBeingBuilt(ScreenContext& context) {
  Console& console = context.console;
  console.setColor(12);
  console.printLine();
  console.printLine(notAvailableNotice);
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace

Screen runScreen(Screen screen, ScreenContext& context) {
  // No default: the compiler names any screen left out of this switch.
  switch (screen) {
    case Screen::titleScreen: return titleScreen(context);
    case Screen::hub: return hub(context);
    case Screen::firstMenu: return firstMenu(context);
    case Screen::mainMenu: return mainMenu(context);
    case Screen::firstQuitPrompt: return firstQuitPrompt(context);
    case Screen::newCharacter: return newCharacter(context);
    case Screen::quitPrompt: return quitPrompt(context);
    case Screen::instructionsScreen: return instructionsScreen(context);
    case Screen::helpScreen: return helpScreen(context);
    case Screen::playerListScreen: return playerListScreen(context);
    case Screen::toiletScene: return toiletScene(context);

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
    case Screen::godEncounterLines:
    case Screen::godFightScreen:
    case Screen::godFightTurn:
    case Screen::coolThingsDemo:
      return stillBeingBuilt(context);
  }
  return Screen::hub;
}

void runGame(ScreenContext& context, Screen first) {
  Screen screen = first;
  try {
    for (;;) screen = runScreen(screen, context);
  } catch (const ProgramEnd&) {
    // endProgram has already left the terminal as it should be.
  }
}

}  // namespace kb
