// The program's settings: environment variables read and checked once at
// start, before the terminal is touched, and handed to every screen.
#pragma once

#include <optional>

#include "console/graphics_screen.h"
#include "console/posix_terminal.h"
#include "console/terminal.h"

namespace kb {

struct Settings {
  // KNUCKLEBOONDOCK_CHARSET: how CP437 travels over the connection.
  Charset charset = Charset::utf8;
  // KNUCKLEBOONDOCK_GRAPHICS: how the graphics demo is shown; empty when the
  // terminal is to be asked whether it shows sixels.
  std::optional<GraphicsForm> graphics;
};

// Reads every KNUCKLEBOONDOCK_* setting from the environment. A bad value
// throws SettingError naming the setting; the program then exits with 2.
Settings settingsFromEnvironment();

}  // namespace kb
