// Reading the settings: the one place that looks at KNUCKLEBOONDOCK_*.
#include "shell/settings.h"

namespace kb {

Settings settingsFromEnvironment() {
  Settings settings;
  settings.charset = charsetFromEnvironment();
  return settings;
}

}  // namespace kb
