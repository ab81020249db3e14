// The fights: the enemy menu and the healer, the monster fight, death and the
// escape from it, and the God fight.
#pragma once

#include "core/screen_context.h"

namespace kb {

// combat/enemy_menu.cpp
Screen enemyMenu(ScreenContext& context);
Screen healersHut(ScreenContext& context);
// combat/monster_fight.cpp
Screen monsterFight(ScreenContext& context);
// combat/death.cpp
Screen deathScreen(ScreenContext& context);
Screen escapeFromDeath(ScreenContext& context);
// combat/god_fight.cpp
Screen godEncounter(ScreenContext& context);
Screen godEncounterLines(ScreenContext& context);
Screen godFightScreen(ScreenContext& context);
Screen godFightTurn(ScreenContext& context);

}  // namespace kb
