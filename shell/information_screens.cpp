// The three read-only screens both menus offer: the instructions, the online
// help and the list of players.
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

Screen instructionsScreen(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.setColor(7);
  printEmptyLines(console, 4);
  console.printLine("        The instructions for this game is easy.  All you have to do is");
  console.printLine("fight all of the players and then get to around the twentieth level and");
  console.printLine("then fight God.  Yeah, try and kill him.  He's me.");
  console.printLine("Also there are different options like [D]is a Player, which, well, is self");
  console.printLine("explanitory.");
  printEmptyLines(console, 1);
  console.setColor(19);
  console.printLine("                         (Press Any Key To Continue)");
  console.waitAnyKey();
  return Screen::hub;
}

Screen helpScreen(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  // No colour of its own: the text shows in the one the menu left.
  printEmptyLines(console, 3);
  console.printLine("        This is the online help.  All of the commands on the Main Menu are");
  console.printLine("just about Self-Explainitory.  If you have any questions, then just ask");
  console.printLine("the SysOp.  The SysOp has a text file that has an in-depth explaination of");
  console.printLine("all of the commands.");
  printEmptyLines(console, 1);
  console.setColor(17);
  console.printLine("                         (Press Any Key To Continue)");
  console.waitAnyKey();
  return Screen::hub;
}

Screen playerListScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  printEmptyLines(console, 1);
  console.setColor(13);
  console.printLine("________________________List Of Players_______________________");
  printEmptyLines(console, 1);
  // Only the current player is known: the game never reads the player log.
  console.setColor(10);
  console.printText("1. ");
  console.printLine(state.playerName);
  printEmptyLines(console, 4);
  console.setColor(11);
  console.printLine("                        (Press Any Key To Continue)");
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace kb
