// The program's settings: environment variables read and checked once at
// start, before the terminal is touched, and handed to every screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/graphics_screen.h"
#include "console/posix_terminal.h"
#include "console/terminal.h"

namespace kb {

// The phrase that escapes death when the setting is not given, in CP437.
inline constexpr std::string_view defaultMagicPhrase = [] {
  using namespace kb::literals;
  return "Gδ¥ñ∩Ü Tª¢Ñ∞ë"_cp437;
}();

struct Settings {
  // KNUCKLEBOONDOCK_CHARSET: how CP437 travels over the connection.
  Charset charset = Charset::utf8;
  // KNUCKLEBOONDOCK_MAGIC_PHRASE: what escapes death, in CP437. Written in
  // UTF-8 in the environment whatever the charset, so one value serves a
  // terminal and a BBS alike. Never shown, logged or put in a message.
  std::string magicPhrase{defaultMagicPhrase};
  // KNUCKLEBOONDOCK_GRAPHICS: how the graphics demo is shown; empty when the
  // terminal is to be asked whether it shows sixels.
  std::optional<GraphicsForm> graphics;
};

// Reads every KNUCKLEBOONDOCK_* setting from the environment. A bad value
// throws SettingError naming the setting; the program then exits with 2.
Settings settingsFromEnvironment();

}  // namespace kb
