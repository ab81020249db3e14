// Death and the one-chance escape from it: Return ends the game, the hidden
// Esc asks for the magic phrase.
#include <string>

#include "combat/combat_screens.h"
#include "core/screen_helpers.h"

namespace kb {

Screen deathScreen(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.setColor(12);
  printEmptyLines(console, 12);
  console.printLine("                          (Press Return To Continue)");
  if (waitForKey(console, "\r\x1b") == '\r') console.endProgram();
  return Screen::escapeFromDeath;
}

Screen escapeFromDeath(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  const Settings& settings = context.settings;
  console.clearScreen();
  printEmptyLines(console, 3);
  console.setColor(12);
  console.printLine("Well, do you want to escape from death or not?");
  console.setColor(10);
  console.printLine();
  console.printLine("[Y]es");
  console.printLine("[N]o");
  console.printLine();
  console.setColor(11);
  console.printLine("HUH? ");
  if (isNo(waitForKey(console, "yYnN"))) console.endProgram();

  console.clearScreen();
  printEmptyLines(console, 10);
  console.setColor(30);
  console.printLine("Of course...... You only get... ONE!!!!!!! Chance!!");
  console.printLine();
  console.setColor(2);
  // inputText drops the blanks around the answer and asks again on a comma,
  // so neither uses up the one chance.
  const std::string answer = console.inputText("What Is The Magic Phrase? ");
  if (answer == settings.magicPhrase) {
    console.printLine("Damn, you're pretty good, you escaped death!!!");
    console.waitAnyKey();
    // Whatever the maximum: everything else stays as it was at death.
    state.hitPoints = 20;
    return Screen::hub;
  }
  console.setColor(31);
  console.printLine("Sorry, you died!! HA HA HA HA HA!!!!");
  console.waitAnyKey();
  console.endProgram();
}

}  // namespace kb
