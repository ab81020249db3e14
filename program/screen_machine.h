// The dispatch loop that runs the screens one after another.
#pragma once

#include "core/screen_context.h"

namespace kb {

// Runs one screen and returns the one it goes to.
Screen runScreen(Screen screen, ScreenContext& context);

// Runs screens from `first` until the program ends.
void runGame(ScreenContext& context, Screen first = Screen::titleScreen);

}  // namespace kb
