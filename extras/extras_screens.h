// The extras of the first menu: the graphics demo.
#pragma once

#include "shell/screen_context.h"

namespace kb {}  // namespace kb
