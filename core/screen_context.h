// What every screen is handed: the console, the one game state and the
// settings. A screen reads and changes these and returns the next screen.
#pragma once

#include "console/console.h"
#include "core/game_state.h"
#include "core/screen.h"
#include "settings/settings.h"

namespace kb {

struct ScreenContext {
  Console& console;
  GameState& state;
  const Settings& settings;
};

}  // namespace kb
