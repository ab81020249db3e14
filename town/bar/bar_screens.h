// The bar's screens: the hall, the armory, the story corner, the bathroom and
// the bartender, the drunk and the food.
#pragma once

#include "shell/screen_context.h"

namespace kb {}  // namespace kb
