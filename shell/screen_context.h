// What every screen is handed: the console, the one game state and the
// settings. A screen reads and changes these and returns the next screen.
#pragma once

#include "console/console.h"
#include "shell/game_state.h"
#include "shell/screen.h"
#include "shell/settings.h"

namespace kb {

struct ScreenContext {
  Console& console;
  GameState& state;
  const Settings& settings;
};

}  // namespace kb
