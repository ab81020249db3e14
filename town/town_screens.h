// The town's screens opened from the main menu: the bank, the fields, the
// master and the toilet.
#pragma once

#include "shell/screen_context.h"

namespace kb {

// town/toilet.cpp
Screen toiletScene(ScreenContext& context);

}  // namespace kb
