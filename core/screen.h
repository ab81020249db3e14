// Every screen of the game, by name. A screen runs, then names the screen to
// run next; the dispatch loop in screen_machine.cpp does the rest. A screen
// that is entered again part of the way through has a name of its own for
// that entry point.
#pragma once

#include <string_view>

namespace kb {

// The one list of the screens: the enum, the list a test walks and the names
// the soak prints are all written from it, so no screen can be left out of
// any of them. Each name is also the name of the function that runs it.
// clang-format off
#define KB_SCREENS(X)                                                                     \
  /* The shell. */                                                                        \
  X(titleScreen) X(hub) X(firstMenu) X(mainMenu) X(firstQuitPrompt) X(newCharacter)       \
  X(quitPrompt) X(instructionsScreen) X(helpScreen) X(playerListScreen)                   \
  /* The town. */                                                                         \
  X(bankMenu) X(depositScreen) X(withdrawalScreen) X(robberyScreen) X(fieldsScreen)       \
  X(masterScreen) X(toiletScene)                                                          \
  /* The bar. */                                                                          \
  X(barHall) X(armoryMenu) X(weaponList) X(buyPrompt) X(storyCorner) X(dobbsStory)        \
  X(mortStory) X(stallChooser) X(firstStall) X(secondStall) X(zlapScene)                  \
  X(bartenderScreen) X(headRubScreen) X(songScreen) X(foodMenu)                           \
  /* Combat. godEncounterLines is godEncounter again from its lines, after */             \
  /* running away; godFightTurn is godFightScreen again after a turn, */                  \
  /* without the clear. */                                                                \
  X(enemyMenu) X(healersHut) X(monsterFight) X(deathScreen) X(escapeFromDeath)            \
  X(godEncounter) X(godEncounterLines) X(godFightScreen) X(godFightTurn)                  \
  /* Extras. */                                                                           \
  X(coolThingsDemo)
// clang-format on

#define KB_SCREEN_ENUMERATOR(name) name,
enum class Screen { KB_SCREENS(KB_SCREEN_ENUMERATOR) };
#undef KB_SCREEN_ENUMERATOR

// Every screen in the order above, so a test can walk them all.
#define KB_SCREEN_VALUE(name) Screen::name,
inline constexpr Screen allScreens[] = {KB_SCREENS(KB_SCREEN_VALUE)};
#undef KB_SCREEN_VALUE

// A screen's name as the code writes it, for reports.
#define KB_SCREEN_NAME(name) std::string_view(#name),
inline constexpr std::string_view screenNames[] = {KB_SCREENS(KB_SCREEN_NAME)};
#undef KB_SCREEN_NAME
constexpr std::string_view screenName(Screen screen) { return screenNames[static_cast<int>(screen)]; }

}  // namespace kb
