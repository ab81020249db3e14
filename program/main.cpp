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

namespace {

// Before anything else: the signals that end the game held, no process of
// this user able to read the game's memory, the three standard descriptors
// there and no others. A tracer that was there before the protection would
// see the password typed, so the game does not start at all. Returns the
// exit status when the game must not go on.
std::optional<int> guardTheProcess() {
  kb::holdEndingSignals();
  kb::protectProcessMemory();
  kb::openClosedStandardDescriptors();
  kb::closeInheritedDescriptors();
  if (const auto tracer = kb::tracerOfThisProcess()) {
    std::fprintf(stderr, "knuckleboondock: process %d is tracing this one; the game does not run traced\n", *tracer);
    return 1;
  }
  return std::nullopt;
}

// --help and --version; the exit status when one was asked for.
std::optional<int> answerRequest(int argc, char** argv) {
  switch (kb::requestFrom(argc, argv)) {
    case kb::Request::help: {
      const std::string_view help = kb::helpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return 0;
    }
    case kb::Request::version: std::puts("knuckleboondock " KB_VERSION); return 0;
    case kb::Request::run: break;
  }
  return std::nullopt;
}

// A door's caller may be gone before reading a word, so a bad setting is
// told to the SysOp's log as well.
std::optional<kb::Settings> readSettings(const kb::SystemLog& systemLog) {
  try {
    return kb::settingsFromEnvironment();
  } catch (const kb::SettingError& bad) {
    systemLog.error(bad.message);
    std::fprintf(stderr, "knuckleboondock: %s\n", bad.message.c_str());
    return std::nullopt;
  }
}

// Taking over the terminal can fail too (no descriptors left for its
// wake-up pipe): that is an internal error like any other, not an abort.
bool takeTheTerminal(std::optional<kb::PosixTerminal>& terminal, const kb::Settings& settings) {
  try {
    terminal.emplace(settings.charset, kb::capabilitiesFromTerminfo(std::getenv("TERM")));
    return true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "knuckleboondock: %s\n", failure.what());
    return false;
  }
}

int play(kb::PosixTerminal& terminal, const kb::Settings& settings, const kb::SystemLog& systemLog) {
  kb::SystemClock clock;
  try {
    kb::Console console(terminal, clock);
    console.setIdleLimit(settings.idleLimit);
    kb::Game game(console, clock, settings);
    game.log.reportFailuresTo(systemLog);
    kb::runGame(game.context);
  } catch (const std::exception& failure) {
    // The console's destructor has sent its last frame; give the terminal
    // back before saying what went wrong.
    terminal.restore();
    std::fprintf(stderr, "knuckleboondock: %s\n", failure.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = guardTheProcess()) return *status;
  if (const auto status = answerRequest(argc, argv)) return *status;
  const kb::SystemLog systemLog;
  const std::optional<kb::Settings> settings = readSettings(systemLog);
  if (!settings) return 2;
  std::optional<kb::PosixTerminal> terminal;
  if (!takeTheTerminal(terminal, *settings)) return 1;
  return play(*terminal, *settings, systemLog);
}
