// The fights: the enemy menu and the healer, the monster fight, death and the
// escape from it, and the God fight.
#pragma once

#include "shell/screen_context.h"

namespace kb {}  // namespace kb
