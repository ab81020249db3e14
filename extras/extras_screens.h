// The extras of the first menu: the graphics demo.
#pragma once

#include "core/screen_context.h"

namespace kb {

// Growing circles in graphics mode until Esc; then text mode and the hub.
Screen coolThingsDemo(ScreenContext& context);

}  // namespace kb
