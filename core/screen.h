// Every screen of the game, by name. A screen runs, then names the screen to
// run next; the dispatch loop in screen_machine.cpp does the rest. A screen
// that is entered again part of the way through has a name of its own for
// that entry point.
#pragma once

namespace kb {

enum class Screen {
  // The shell.
  titleScreen,
  hub,
  firstMenu,
  mainMenu,
  firstQuitPrompt,
  newCharacter,
  quitPrompt,
  instructionsScreen,
  helpScreen,
  playerListScreen,
  // The town.
  bankMenu,
  depositScreen,
  withdrawalScreen,
  robberyScreen,
  fieldsScreen,
  masterScreen,
  toiletScene,
  // The bar.
  barHall,
  armoryMenu,
  weaponList,
  buyPrompt,
  storyCorner,
  dobbsStory,
  mortStory,
  stallChooser,
  firstStall,
  secondStall,
  zlapScene,
  bartenderScreen,
  headRubScreen,
  songScreen,
  foodMenu,
  // Combat.
  enemyMenu,
  healersHut,
  monsterFight,
  deathScreen,
  escapeFromDeath,
  godEncounter,
  godEncounterLines,  // godEncounter again from its lines, after running away
  godFightScreen,
  godFightTurn,       // godFightScreen again after a turn, without the clear
  // Extras.
  coolThingsDemo,
};

// Every screen in the order above, so a test can walk them all.
inline constexpr Screen allScreens[] = {
    Screen::titleScreen, Screen::hub, Screen::firstMenu, Screen::mainMenu, Screen::firstQuitPrompt,
    Screen::newCharacter, Screen::quitPrompt, Screen::instructionsScreen, Screen::helpScreen,
    Screen::playerListScreen, Screen::bankMenu, Screen::depositScreen, Screen::withdrawalScreen,
    Screen::robberyScreen, Screen::fieldsScreen, Screen::masterScreen, Screen::toiletScene, Screen::barHall,
    Screen::armoryMenu, Screen::weaponList, Screen::buyPrompt, Screen::storyCorner, Screen::dobbsStory,
    Screen::mortStory, Screen::stallChooser, Screen::firstStall, Screen::secondStall, Screen::zlapScene,
    Screen::bartenderScreen, Screen::headRubScreen, Screen::songScreen, Screen::foodMenu, Screen::enemyMenu,
    Screen::healersHut, Screen::monsterFight, Screen::deathScreen, Screen::escapeFromDeath,
    Screen::godEncounter, Screen::godEncounterLines, Screen::godFightScreen, Screen::godFightTurn,
    Screen::coolThingsDemo,
};

}  // namespace kb
