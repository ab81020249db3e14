// Reading the settings: the one place that looks at KNUCKLEBOONDOCK_*.
#include "shell/settings.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace kb {

namespace {

std::optional<GraphicsForm> graphicsFromEnvironment() {
  const char* setting = std::getenv("KNUCKLEBOONDOCK_GRAPHICS");
  // Empty counts as unset, as it does for the charset.
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  const std::string_view value = setting;
  if (value == "sixel") return GraphicsForm::sixel;
  if (value == "text") return GraphicsForm::text;
  throw SettingError{"KNUCKLEBOONDOCK_GRAPHICS is \"" + std::string(value) +
                     "\"; it must be sixel or text, or unset to ask the terminal"};
}

}  // namespace

Settings settingsFromEnvironment() {
  Settings settings;
  settings.charset = charsetFromEnvironment();
  settings.graphics = graphicsFromEnvironment();
  return settings;
}

}  // namespace kb
