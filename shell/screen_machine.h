// The dispatch loop that runs the screens one after another.
#pragma once

#include "console/console.h"
#include "shell/game_state.h"
#include "shell/screen.h"

namespace kb {

// Runs one screen and returns the one it goes to.
Screen runScreen(Screen screen, Console& console, GameState& state);

// Runs screens from `first` until the program ends.
void runGame(Console& console, GameState& state, Screen first = Screen::titleScreen);

}  // namespace kb
