// The town's screens opened from the main menu: the bank, the fields, the
// master and the toilet.
#pragma once

#include "core/screen_context.h"

namespace kb {

// town/bank.cpp
Screen bankMenu(ScreenContext& context);
Screen depositScreen(ScreenContext& context);
Screen withdrawalScreen(ScreenContext& context);
Screen robberyScreen(ScreenContext& context);
// town/fields.cpp
Screen fieldsScreen(ScreenContext& context);
// town/master.cpp
Screen masterScreen(ScreenContext& context);
// town/toilet.cpp
Screen toiletScene(ScreenContext& context);

}  // namespace kb
