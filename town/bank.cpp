// The bank: its single-key menu, deposits, withdrawals and the one robbery
// of a run with its roll of ten.
#include <string_view>

#include "console/screen/cp437.h"
#include "core/dice.h"
#include "core/screen_helpers.h"
#include "town/town_screens.h"

namespace kb {

namespace {

using namespace kb::literals;

// "You have: 100 on hand.   You have: 0 in the Bank." opens both transfer
// screens; the deposit adds its "1 For all of it." reminder to the end.
void showPurseAndBalance(Console& console, const GameState& state, std::string_view ending) {
  console.clearScreen();
  console.setColor(2);
  console.printText("You have:");
  console.printNumber(state.gold);
  console.printText("on hand.   You have:");
  console.printNumber(state.bankBalance);
  console.printLine(ending);
  console.printLine();
}

constexpr std::string_view gotAway = "You were almost caught by the cops, you got away but without the money.";

// What an injury in the getaway leaves of the hit points.
void getAwayHurt(Console& console, GameState& state, std::string_view injury, float hitPointsKept) {
  console.printLine(gotAway);
  console.printLine(injury);
  state.hitPoints = state.hitPoints * hitPointsKept;
}

}  // namespace

Screen bankMenu(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(3);
  printLines(console, {
                          "                               ╔══════════╗"_cp437,
                          "                               ║   ßαⁿk   ║"_cp437,
                          "                               ╚══════════╝"_cp437,
                      });
  console.setColor(2);
  printEmptyLines(console, 3);

  // The one robbery of a run is offered only until it has been tried.
  const bool canRob = state.robsLeft != 0;
  console.printLine("[D]eposit Money");
  console.printLine("[W]ithdraw Money");
  if (canRob) console.printLine("[R]ob The Bank");
  console.printLine("[Q]uit To The Main Menu");
  console.printLine();

  console.setColor(12);
  console.printText("You have:");
  console.printNumber(state.gold);
  console.printLine("on you.");
  console.printText("You have:");
  console.printNumber(state.bankBalance);
  console.printLine("in the Bank.");

  switch (waitForKey(console, canRob ? "dDwWrRqQ" : "dDwWqQ")) {
    case 'd':
    case 'D': return Screen::depositScreen;
    case 'w':
    case 'W': return Screen::withdrawalScreen;
    case 'r':
    case 'R': return Screen::robberyScreen;
    default: return Screen::hub;
  }
}

Screen depositScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  showPurseAndBalance(console, state, "in the Bank.  1 For all of it.");
  console.setColor(5);
  const float amount = console.inputNumber("How much would you like to deposit: ");

  // 1 means everything on hand, so a single coin cannot be deposited.
  if (amount == 1) {
    console.printLine("You deposit all of it.");
    state.bankBalance = state.bankBalance + state.gold;
    state.gold = 0;
    console.waitAnyKey();
    return Screen::bankMenu;
  }
  if (amount <= state.gold) {
    console.printLine("Okay.");
    console.waitAnyKey();
    state.gold = state.gold - amount;
    state.bankBalance = state.bankBalance + amount;
    return Screen::bankMenu;
  }
  // Asked again at once: the redraw clears the refusal before it can be read.
  console.printText("You don't have");
  console.printNumber(amount);
  console.printLine("on you.");
  return Screen::depositScreen;
}

Screen withdrawalScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  showPurseAndBalance(console, state, "in the Bank.");
  console.setColor(5);
  const float amount = console.inputNumber("How much would you like to withdraw: ");

  if (amount <= state.bankBalance) {
    console.printLine("Okay.");
    console.waitAnyKey();
    state.gold = state.gold + amount;
    state.bankBalance = state.bankBalance - amount;
    return Screen::bankMenu;
  }
  console.printText("You don't have");
  console.printNumber(amount);
  console.printLine("in the bank.");
  return Screen::withdrawalScreen;
}

Screen robberyScreen(ScreenContext& context) {
  Console& console = context.console;
  Dice& dice = context.dice;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(2);
  console.printText("There is currently:");
  console.printNumber(state.bankVault);
  console.printLine("in the Bank.");
  console.printLine();
  console.setColor(5);
  const float amount = console.inputNumber("How much would you like to take: ");

  // Refusals come before the roll and so leave the robbery for another try.
  if (amount > state.bankVault) {
    console.printLine("The bank don't have that much!");
    console.waitAnyKey();
    return Screen::bankMenu;
  }
  if (amount > 1000) {
    console.printLine("You can't carry that much!!");
    console.waitAnyKey();
    return Screen::bankMenu;
  }

  printEmptyLines(console, 3);
  console.setColor(10);
  console.printText("You attempt to steal");
  console.printNumber(amount);
  console.printLine("dollars.");

  switch (dice.roll(10)) {
    case 2: getAwayHurt(console, state, "You also get shot.", 0.5f); break;
    case 4: getAwayHurt(console, state, "You also get bitten by a dog.", 0.8f); break;
    case 6: getAwayHurt(console, state, "You also get hit with a round of bullets.", 0.2f); break;
    case 8: getAwayHurt(console, state, "You get hit in the head with a rock.", 0.98f); break;
    case 10:
      // Bail takes the purse; the money in the bank is not touched.
      console.printLine("You were caught by the cops.  Bail cost was all of your money!!");
      state.gold = 0;
      break;
    default:  // the odd rolls, half of them
      console.printText("You succesfully stole");
      console.printNumber(amount);
      console.printLine("dollars from the bank");
      state.gold = state.gold + amount;
      state.bankVault = state.bankVault - amount;
      break;
  }
  state.robsLeft = state.robsLeft - 1;
  console.waitAnyKey();
  return Screen::bankMenu;
}

}  // namespace kb
