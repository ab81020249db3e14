// Reading the settings: the one place that looks at KNUCKLEBOONDOCK_*, and
// the help text that describes them.
#include "shell/settings.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace kb {

std::optional<std::chrono::minutes> idleLimitFromText(const char* text) {
  // Empty counts as unset, as it does for the charset.
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view value = text;
  long minutes = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), minutes);
  const bool whole = error == std::errc{} && end == value.data() + value.size() && value.front() != '-' &&
                     value.front() != '+';
  if (whole && minutes == 0) return std::nullopt;
  if (!whole || minutes < shortestIdleLimit.count() || minutes > longestIdleLimit.count()) {
    throw SettingError{"KNUCKLEBOONDOCK_IDLE_MINUTES is \"" + std::string(value) + "\"; it must be whole minutes from " +
                       std::to_string(shortestIdleLimit.count()) + " to " + std::to_string(longestIdleLimit.count()) +
                       ", or 0 or unset for no limit"};
  }
  return std::chrono::minutes{minutes};
}

Settings settingsFromEnvironment() {
  Settings settings;
  settings.charset = charsetFromEnvironment();
  settings.idleLimit = idleLimitFromText(std::getenv("KNUCKLEBOONDOCK_IDLE_MINUTES"));
  return settings;
}

std::string_view helpText() {
  return "Usage: knuckleboondock [--help | --version]\n"
         "\n"
         "A single-player text game for an 80x25 colour terminal in code page 437,\n"
         "played in a terminal or run by a BBS as a door: the caller's connection on\n"
         "standard input and output (a terminal, a socket or a pipe). Every other\n"
         "argument is ignored, so a BBS may add a drop-file path to the command line.\n"
         "The game asks the player for a character name of its own.\n"
         "\n"
         "Settings (environment variables, read once at start):\n"
         "\n"
         "  KNUCKLEBOONDOCK_CHARSET=utf8|cp437\n"
         "      utf8: code page 437 glyphs sent as UTF-8, typing read as UTF-8.\n"
         "      cp437: raw code page 437 bytes both ways, for a BBS that translates\n"
         "      for its callers or a terminal that speaks code page 437.\n"
         "      Default: utf8 when the locale's character set is UTF-8, else cp437.\n"
         "\n"
         "  KNUCKLEBOONDOCK_IDLE_MINUTES=2..1440\n"
         "      Ends the game when no key comes for that many minutes, with a\n"
         "      warning one minute before; the end is that of a dropped caller.\n"
         "      Default: no limit (unset, empty or 0).\n"
         "\n"
         "A bad value stops the program at start with a message and exit status 2.\n"
         "\n"
         "Quitting from the main menu appends three lines to NAME.DAT in the working\n"
         "directory; nothing else is written.\n"
         "\n"
         "Exit status: 0 when the game ends (quitting, winning, dying, a hang-up, end\n"
         "of input, Ctrl-C, the idle limit, a file error shown on the screen) and for\n"
         "--help and --version; 2 for a bad setting; 1 for an internal error.\n"
         "\n"
         "More: man 6 knuckleboondock\n";
}

}  // namespace kb
