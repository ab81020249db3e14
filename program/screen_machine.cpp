// The dispatch loop: the one place that turns a screen's name into its code,
// and so the one place that includes every place's screens. Screens hand back
// the next screen instead of calling it, so the stack is as deep after a
// million screens as after one.
#include "program/screen_machine.h"

#include "combat/combat_screens.h"
#include "extras/extras_screens.h"
#include "shell/shell_screens.h"
#include "town/bar/bar_screens.h"
#include "town/town_screens.h"

namespace kb {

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
    case Screen::bankMenu: return bankMenu(context);
    case Screen::depositScreen: return depositScreen(context);
    case Screen::withdrawalScreen: return withdrawalScreen(context);
    case Screen::robberyScreen: return robberyScreen(context);
    case Screen::fieldsScreen: return fieldsScreen(context);
    case Screen::masterScreen: return masterScreen(context);
    case Screen::toiletScene: return toiletScene(context);
    case Screen::barHall: return barHall(context);
    case Screen::armoryMenu: return armoryMenu(context);
    case Screen::weaponList: return weaponList(context);
    case Screen::buyPrompt: return buyPrompt(context);
    case Screen::storyCorner: return storyCorner(context);
    case Screen::dobbsStory: return dobbsStory(context);
    case Screen::mortStory: return mortStory(context);
    case Screen::stallChooser: return stallChooser(context);
    case Screen::firstStall: return firstStall(context);
    case Screen::secondStall: return secondStall(context);
    case Screen::zlapScene: return zlapScene(context);
    case Screen::bartenderScreen: return bartenderScreen(context);
    case Screen::headRubScreen: return headRubScreen(context);
    case Screen::songScreen: return songScreen(context);
    case Screen::foodMenu: return foodMenu(context);
    case Screen::enemyMenu: return enemyMenu(context);
    case Screen::healersHut: return healersHut(context);
    case Screen::monsterFight: return monsterFight(context);
    case Screen::deathScreen: return deathScreen(context);
    case Screen::escapeFromDeath: return escapeFromDeath(context);
    case Screen::godEncounter: return godEncounter(context);
    case Screen::godEncounterLines: return godEncounterLines(context);
    case Screen::godFightScreen: return godFightScreen(context);
    case Screen::godFightTurn: return godFightTurn(context);
    case Screen::coolThingsDemo: return coolThingsDemo(context);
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
