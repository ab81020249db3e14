// The program's settings: environment variables read and checked once at
// start, before the terminal is touched, and handed to every screen.
#pragma once

#include "console/posix_terminal.h"
#include "console/terminal.h"

namespace kb {

struct Settings {
  // KNUCKLEBOONDOCK_CHARSET: how CP437 travels over the connection.
  Charset charset = Charset::utf8;
};

// Reads every KNUCKLEBOONDOCK_* setting from the environment. A bad value
// throws SettingError naming the setting; the program then exits with 2.
Settings settingsFromEnvironment();

}  // namespace kb
