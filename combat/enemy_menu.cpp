// The enemy menu, the hub of monster combat, and the healer's hut it opens.
#include "combat/combat_screens.h"
#include "console/screen/cp437.h"
#include "core/screen_helpers.h"

namespace kb {

using namespace kb::literals;

Screen enemyMenu(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(2);
  // Fractions of a coin and debts alike are wiped before the purse is shown.
  if (state.gold < 1) state.gold = 0;
  if (state.weapon >= 15) console.printLine("You've actually got Mr. Magoo's Dog?  Damn, you're gonna kick ass now!!");
  console.printLine();
  printLines(console, {"[L]ººk ƒÖr ThÉ Enemy"_cp437, "[S]hit Your Pants", "[H]ealers Hut", "[Q]uit to Main Menu"});
  console.printLine();

  console.setColor(3);
  console.printText("You currently have");
  console.printNumber(state.hitPoints);
  console.printLine("hit points.");
  console.setColor(3);
  console.printText("You currently have");
  console.printNumber(state.experience);
  console.printLine("experiance.");
  console.printLine();
  console.setColor(12);
  console.printText("You have: $");
  console.printNumber(state.gold);
  console.printLine();
  console.printLine();

  console.setColor(10);
  console.printLine("Well... L, S, H, or Q? ");
  switch (waitForKey(console, "lLsShHqQ")) {
    case 'l':
    case 'L': return Screen::monsterFight;
    case 'h':
    case 'H': return Screen::healersHut;
    case 'q':
    case 'Q': return Screen::hub;
    default: break;
  }

  // The joke entry gives nothing and draws the menu again.
  console.setColor(6);
  console.printLine("You shit your pants and get $5000 gold, yeah right.");
  console.printLine();
  console.setColor(10);
  console.printLine("                              (Press A Key To Continue)");
  console.waitAnyKey();
  return Screen::enemyMenu;
}

Screen healersHut(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  // No colour of its own: the menu's prompt colour carries over.
  console.clearScreen();
  // Negative when the hit points stand above the maximum: healing then takes
  // them down to it and pays the difference out.
  const float healCost = state.maxHitPoints - state.hitPoints;
  if (state.gold == 0) {
    console.printLine("You don't have any friggen' gold!");
  } else if (state.hitPoints == state.maxHitPoints) {
    console.printText("You are already at");
    console.printNumber(state.maxHitPoints);
    console.printLine("hit points!!");
  } else if (state.gold < healCost) {
    console.printLine("You are healed a little bit!");
    state.hitPoints = state.hitPoints + state.gold;
    state.gold = 0;
  } else {
    console.printLine("You are fully healed!");
    state.hitPoints = state.maxHitPoints;
    state.gold = state.gold - healCost;
  }
  console.waitAnyKey();
  return Screen::enemyMenu;
}

}  // namespace kb
