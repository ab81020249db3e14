// The main menu's quit: asks to be sure, then appends the player's entry to
// the player log NAME.DAT and ends the program.
#include <string>

#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

namespace {

constexpr const char* logName = "NAME.DAT";
// Stands in for the password, which never leaves the game.
constexpr const char* passwordMask = "********";

void writeLogEntry(Console& console, const GameState& state) {
  console.openForAppend(logName);
  // The player line, bright magenta on an ANSI screen.
  console.filePrintText("\x1b[35;1m    ");
  console.filePrintText(state.playerName);
  console.filePrintText(" ");
  console.filePrintText(passwordMask);
  console.filePrintText(" ");
  console.filePrintText(state.sexAnswer);
  console.filePrintText(" ");
  console.filePrintNumber(state.gold);
  console.filePrintText(" ");
  console.filePrintNumber(state.bankBalance);
  console.filePrintLine();
  console.filePrintLine("\x1b[10;10m<---------===========--------->");
  console.filePrintLine("\x1b[0;0m");
}

}  // namespace

Screen quitPrompt(ScreenContext& context) {
  auto& [console, state, settings] = context;
  console.setColor(9);
  console.clearScreen();
  const std::string answer = console.lineInput("Are you sure (Y/N)? ");
  // Straight back, not through the hub: the random generator keeps its state.
  if (isNo(answer)) return Screen::mainMenu;
  if (isYes(answer)) {
    writeLogEntry(console, state);
    console.closeAllFiles();
    console.endProgram();
  }
  console.printLine("No.");
  console.waitAnyKey();
  return Screen::quitPrompt;
}

}  // namespace kb
