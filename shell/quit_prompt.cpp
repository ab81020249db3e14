// The main menu's quit: asks to be sure, then appends the player's entry to
// the player log NAME.DAT and ends the program.
#include <string>

#include "console/player_log.h"
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

namespace {

constexpr const char* logName = "NAME.DAT";
// Stands in for the password, which never leaves the game.
constexpr const char* passwordMask = "********";

void writeLogEntry(PlayerLog& log, const GameState& state) {
  log.openForAppend(logName);
  // The player line, bright magenta on an ANSI screen.
  log.filePrintText("\x1b[35;1m    ");
  log.filePrintText(state.playerName);
  log.filePrintText(" ");
  log.filePrintText(passwordMask);
  log.filePrintText(" ");
  log.filePrintText(state.sexAnswer);
  log.filePrintText(" ");
  log.filePrintNumber(state.gold);
  log.filePrintText(" ");
  log.filePrintNumber(state.bankBalance);
  log.filePrintLine();
  log.filePrintLine("\x1b[10;10m<---------===========--------->");
  log.filePrintLine("\x1b[0;0m");
}

}  // namespace

Screen quitPrompt(ScreenContext& context) {
  Console& console = context.console;
  PlayerLog& log = context.log;
  GameState& state = context.state;
  console.setColor(9);
  console.clearScreen();
  const std::string answer = console.lineInput("Are you sure (Y/N)? ");
  // Straight back, not through the hub: the random generator keeps its state.
  if (isNo(answer)) return Screen::mainMenu;
  if (isYes(answer)) {
    writeLogEntry(log, state);
    log.closeAllFiles();
    console.endProgram();
  }
  console.printLine("No.");
  console.waitAnyKey();
  return Screen::quitPrompt;
}

}  // namespace kb
