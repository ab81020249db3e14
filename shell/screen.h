// Every screen of the game, by name. A screen runs, then names the screen to
// run next; the dispatch loop in screen_machine.cpp does the rest.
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
  godFightScreen,
  // Extras.
  coolThingsDemo,
};

}  // namespace kb
