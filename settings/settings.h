// The program's settings: environment variables read and checked once at
// start, before the terminal is touched, and handed to every screen.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/cp437.h"
#include "console/graphics/graphics_screen.h"
#include "console/terminal/terminal.h"
#include "settings/setting_table.h"

namespace kb {

// The phrase that escapes death when the setting is not given, in CP437.
inline constexpr std::string_view defaultMagicPhrase = [] {
  using namespace kb::literals;
  return "Gδ¥ñ∩Ü Tª¢Ñ∞ë"_cp437;
}();

// A problem with a setting found at start, before the game begins.
struct SettingError {
  std::string message;
};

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
  // KNUCKLEBOONDOCK_IDLE_MINUTES: how long a caller may leave the game
  // waiting for a key before it ends; empty for no limit.
  std::optional<std::chrono::minutes> idleLimit;
};

// The range KNUCKLEBOONDOCK_IDLE_MINUTES accepts. The warning comes a minute
// before the end, so a limit shorter than two minutes would warn at once.
inline constexpr std::chrono::minutes shortestIdleLimit{2};
inline constexpr std::chrono::minutes longestIdleLimit{24 * 60};

// Reads every KNUCKLEBOONDOCK_* setting (and the locale variables the charset
// follows) through `lookup` and nothing else. A bad value throws SettingError
// naming the setting; the program then exits with 2.
Settings readSettings(const SettingLookup& lookup);

// readSettings from the process's environment, with the settings files it
// names behind it.
Settings settingsFromEnvironment();

// A whole number in decimal digits and nothing else, within `range`;
// nothing for any other text.
std::optional<long> wholeNumberFrom(std::string_view value, SettingRange range);

// KNUCKLEBOONDOCK_IDLE_MINUTES as a value: unset, empty or "0" is no limit,
// otherwise whole minutes in the range above. Throws SettingError.
std::optional<std::chrono::minutes> idleLimitFromText(const char* text);

// What --help prints: the command line and every setting with its default.
std::string_view helpText();

// What a program's command line asks for: --help and --version answer and
// exit (--help winning); every other argument is ignored, as a BBS may put a
// drop-file path on every door's command line.
enum class Request { run, help, version };
Request requestFrom(int argc, char** argv);

}  // namespace kb
