// What every screen is handed: the console for text, keys and input, the
// dice, the player log, the graphics mode, the one game state and the
// settings. A screen reads and changes these and returns the next screen;
// one that rolls, logs or draws includes the header of what it uses.
#pragma once

#include "console/console.h"
#include "core/game_state.h"
#include "core/screen.h"
#include "settings/settings.h"

namespace kb {

class Dice;
class GraphicsMode;
class PlayerLog;

struct ScreenContext {
  Console& console;
  Dice& dice;
  PlayerLog& log;
  GraphicsMode& graphics;
  GameState& state;
  const Settings& settings;
};

}  // namespace kb
