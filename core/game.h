// One game beside its console: the dice, the player log, the graphics mode
// and the game state, and the context that hands them to every screen. The
// program, the soak and the tests each make their games so.
#pragma once

#include "console/console.h"
#include "console/graphics_mode.h"
#include "console/player_log.h"
#include "core/dice.h"
#include "core/game_state.h"
#include "core/screen_context.h"
#include "settings/settings.h"

namespace kb {

struct Game {
  Game(Console& console, Clock& clock, const Settings& settings)
      : dice(clock), log(console), graphics(console), context{console, dice, log, graphics, state, settings} {}
  // The context refers to the members: a game stays where it was made.
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Dice dice;
  PlayerLog log;
  GraphicsMode graphics;
  GameState state;
  ScreenContext context;
};

}  // namespace kb
