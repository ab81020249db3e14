// The program's entry: read the settings, take over the terminal and run the
// game's screens.
#include <cstdio>
#include <exception>

#include "console/console.h"
#include "console/posix_terminal.h"
#include "shell/game_state.h"
#include "shell/screen_machine.h"
#include "shell/settings.h"

int main() {
  kb::openClosedStandardDescriptors();
  kb::Settings settings;
  try {
    settings = kb::settingsFromEnvironment();
  } catch (const kb::SettingError& bad) {
    std::fprintf(stderr, "knuckleboondock: %s\n", bad.message.c_str());
    return 2;
  }

  kb::PosixTerminal terminal(settings.charset);
  kb::SystemClock clock;
  try {
    kb::Console console(terminal, clock);
    kb::GameState state;
    kb::ScreenContext context{console, state, settings};
    kb::runGame(context);
  } catch (const std::exception& failure) {
    // The console's destructor has sent its last frame; give the terminal
    // back before saying what went wrong.
    terminal.restore();
    std::fprintf(stderr, "knuckleboondock: %s\n", failure.what());
    return 1;
  }
  return 0;
}
