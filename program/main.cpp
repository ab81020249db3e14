// The program's entry: read the settings, take over the terminal and run the
// game's screens.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/log/system_log.h"
#include "console/terminal/posix_terminal.h"
#include "core/game.h"
#include "program/screen_machine.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  kb::holdEndingSignals();
  kb::protectProcessMemory();
  kb::openClosedStandardDescriptors();
  kb::closeInheritedDescriptors();
  // A tracer that was there before the protection would see the password
  // typed, so the game does not start at all.
  if (const auto tracer = kb::tracerOfThisProcess()) {
    std::fprintf(stderr, "knuckleboondock: process %d is tracing this one; the game does not run traced\n", *tracer);
    return 1;
  }
  switch (kb::requestFrom(argc, argv)) {
    case kb::Request::help: {
      const std::string_view help = kb::helpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return 0;
    }
    case kb::Request::version: std::puts("knuckleboondock " KB_VERSION); return 0;
    case kb::Request::run: break;
  }

  // A door's caller may be gone before reading a word, so what stops the
  // game is told to the SysOp's log as well.
  const kb::SystemLog systemLog;
  kb::Settings settings;
  try {
    settings = kb::settingsFromEnvironment();
  } catch (const kb::SettingError& bad) {
    systemLog.error(bad.message);
    std::fprintf(stderr, "knuckleboondock: %s\n", bad.message.c_str());
    return 2;
  }

  // Taking over the terminal can fail too (no descriptors left for its
  // wake-up pipe): that is an internal error like any other, not an abort.
  std::optional<kb::PosixTerminal> terminal;
  try {
    terminal.emplace(settings.charset, kb::capabilitiesFromTerminfo(std::getenv("TERM")));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "knuckleboondock: %s\n", failure.what());
    return 1;
  }
  kb::SystemClock clock;
  try {
    kb::Console console(*terminal, clock);
    console.setIdleLimit(settings.idleLimit);
    kb::Game game(console, clock, settings);
    game.log.reportFailuresTo(systemLog);
    kb::runGame(game.context);
  } catch (const std::exception& failure) {
    // The console's destructor has sent its last frame; give the terminal
    // back before saying what went wrong.
    terminal->restore();
    std::fprintf(stderr, "knuckleboondock: %s\n", failure.what());
    return 1;
  }
  return 0;
}
