// The screens built so far. Each draws, reads the player, changes the game
// state and returns the screen to go to; none calls another.
#pragma once

#include <string>

#include "console/console.h"
#include "shell/game_state.h"
#include "shell/screen.h"

namespace kb {

// shell/title_screen.cpp
Screen titleScreen(Console& console, GameState& state);
// shell/new_character.cpp
Screen newCharacter(Console& console, GameState& state);
// shell/menus.cpp
Screen hub(Console& console, GameState& state);
Screen firstMenu(Console& console, GameState& state);
Screen mainMenu(Console& console, GameState& state);
Screen firstQuitPrompt(Console& console, GameState& state);
// shell/quit_prompt.cpp
Screen quitPrompt(Console& console, GameState& state);
// shell/information_screens.cpp
Screen instructionsScreen(Console& console, GameState& state);
Screen helpScreen(Console& console, GameState& state);
Screen playerListScreen(Console& console, GameState& state);
// town/toilet.cpp
Screen toiletScene(Console& console, GameState& state);

// The one line shown wherever a menu offers something this game does not have.
std::string notAvailableNotice();

}  // namespace kb
