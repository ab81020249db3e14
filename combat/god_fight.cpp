// The God fight: the encounter behind the wall, then turns of God's blow and
// the player's until one side is down. God's wounds stay between fights.
#include <array>
#include <string>
#include <string_view>

#include "combat/combat_screens.h"
#include "core/dice.h"
#include "core/screen_helpers.h"

namespace kb {

namespace {

struct Blow {
  float damage;
  std::string_view line;
};

// Indexed by God's roll, 1 to 10; the top roll hits harder than the step.
constexpr std::array<Blow, 10> godBlows = {{
    {2, "God hit you for 2 damage!"},
    {3, "God hit you for 3 damage!"},
    {4, "God hit you for 4 damage!"},
    {5, "God hit you for 5 damage!"},
    {6, "God hit you for 6 damage!"},
    {7, "God hit you for 7 damage!"},
    {8, "God hit you for 8 damage!"},
    {9, "God hit you for 9 damage!"},
    {10, "God hit you for 10 damage!"},
    {12, "God hit you for 12 damage!"},
}};

// Indexed by the player's roll, 1 to 12.
constexpr std::array<Blow, 12> playerBlows = {{
    {2, "You hit God for 2 damage!"},
    {3, "You hit God for 3 damage!"},
    {4, "You hit God for 4 damage!"},
    {5, "You hit God for 5 damage!"},
    {6, "You hit God for 6 damage!"},
    {7, "You hit God for 7 damage!"},
    {8, "You hit God for 8 damage!"},
    {9, "You hit God for 9 damage!"},
    {10, "You hit God for 10 damage!"},
    {11, "You hit God for 11 damage!"},
    {12, "You hit God for 12 damage!"},
    {14, "You hit God for 14 damage!"},
}};

enum class EncounterChoice { fight, run };

const std::array<Answer<EncounterChoice>, 2> encounterAnswers = {{
    {{"f", "F"}, EncounterChoice::fight},
    {{"r", "R"}, EncounterChoice::run},
}};

enum class FightCommand { attack, superAttack, run };

using FightAnswer = Answer<FightCommand>;

const std::array<FightAnswer, 3> superAttackAnswers = {{
    {{"a", "A"}, FightCommand::attack},
    {{"s", "S"}, FightCommand::superAttack},
    {{"r", "R"}, FightCommand::run},
}};
// Once the super attack is spent, "s" is an answer like any wrong one.
const std::array<FightAnswer, 2> plainAnswers = {{
    {{"a", "A"}, FightCommand::attack},
    {{"r", "R"}, FightCommand::run},
}};

// Whether the once-a-run super attack is still on offer; it decides the menu,
// the answers and where a wrong answer leads.
enum class SuperAttack { left, usedUp };

// The hit points of both sides and the menu, below whatever is on the screen.
void showFight(Console& console, const GameState& state, SuperAttack superAttack) {
  console.setColor(12);
  console.printLine();
  console.printText("God's Hitpoints: ");
  console.printNumber(state.godHitPoints);
  console.printLine();
  console.printText("Your Hitpoints: ");
  console.printNumber(state.hitPoints);
  console.printLine();
  console.setColor(2);
  if (superAttack == SuperAttack::left) {
    console.printLine();
    console.setColor(11);
    printLines(console, {"[A]ttack God", "[S]uper Attack", "[R]un Away"});
  } else {
    console.setColor(11);
    printEmptyLines(console, 2);
    printLines(console, {"[A]ttack God", "[R]un Away"});
  }
  console.printLine();
  console.setColor(10);
}

// Printed in whatever colour the turn left.
Screen winTest(Console& console, GameState& state) {
  if (state.godHitPoints > 0) return Screen::godFightTurn;
  console.printLine("I can't believe you killed GOD!!");
  state.godKills = state.godKills + 1;
  state.godHitPoints = 100;
  console.waitAnyKey();
  return Screen::hub;
}

// One exchange of blows. God strikes first; a player he fells gets no blow in.
Screen attackTurn(Console& console, Dice& dice, GameState& state) {
  const Blow& godBlow = godBlows[static_cast<std::size_t>(dice.roll(10) - 1)];
  console.printLine(godBlow.line);
  state.hitPoints = state.hitPoints - godBlow.damage;
  if (state.hitPoints <= 0) {
    console.printLine("God takes his MAC-10 and finishes you off!!");
    return Screen::deathScreen;
  }
  const Blow& playerBlow = playerBlows[static_cast<std::size_t>(dice.roll(12) - 1)];
  console.printLine(playerBlow.line);
  state.godHitPoints = state.godHitPoints - playerBlow.damage;
  return winTest(console, state);
}

Screen superAttackTurn(Console& console, GameState& state) {
  console.setColor(12);
  console.printLine("You hack your way through God for 15 damage!!");
  state.godHitPoints = state.godHitPoints - 15;
  state.superAttacksLeft = state.superAttacksLeft - 1;
  console.waitAnyKey();
  return winTest(console, state);
}

}  // namespace

Screen godEncounter(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(2);
  if (state.level < 7) {
    console.printLine("You aren't strong enough to face god!!!");
    console.waitAnyKey();
    return Screen::hub;
  }
  return Screen::godEncounterLines;
}

// Also where running from the fight and a wrong answer lead: nothing is
// cleared, and the lines come in the colour then in force.
Screen godEncounterLines(ScreenContext& context) {
  Console& console = context.console;
  printLines(console, {
                          "You come upto this large hole (in the wall), and you peek through.  You",
                          "see two red eyes staring at you.  Then all you see is this enourmous",
                          "body break through the wall and crush you!!",
                      });
  printEmptyLines(console, 2);
  console.setColor(10);
  console.printLine("[F]ight God");
  console.printLine("[R]un For Your Life");
  console.printLine();
  console.setColor(12);
  const EncounterChoice* choice =
      ask<EncounterChoice>(console, Reading::item, "Well:> ", encounterAnswers, {.colour = 11, .line = "No."});
  if (!choice) return Screen::godEncounterLines;
  switch (*choice) {
    case EncounterChoice::fight: return Screen::godFightScreen;
    case EncounterChoice::run: return Screen::hub;
  }
  return Screen::godEncounterLines;
}

Screen godFightScreen(ScreenContext& context) {
  context.console.clearScreen();
  return Screen::godFightTurn;
}

// The fight's hit points, menu and command; every turn that leaves both
// sides standing comes back here below the turn's lines.
Screen godFightTurn(ScreenContext& context) {
  Console& console = context.console;
  Dice& dice = context.dice;
  GameState& state = context.state;
  const SuperAttack superAttack = state.superAttacksLeft != 0 ? SuperAttack::left : SuperAttack::usedUp;
  showFight(console, state, superAttack);
  // With the super attack on offer a wrong answer starts the fight over on a
  // clear screen; without it the menu comes again below.
  const FightCommand* command = ask<FightCommand>(
      console, Reading::item, "Well:> ",
      superAttack == SuperAttack::left ? std::span<const FightAnswer>(superAttackAnswers) : plainAnswers,
      {.colour = 13, .line = "Sorry."});
  if (!command) return superAttack == SuperAttack::left ? Screen::godFightScreen : Screen::godFightTurn;
  switch (*command) {
    case FightCommand::attack: return attackTurn(console, dice, state);
    case FightCommand::superAttack: return superAttackTurn(console, state);
    case FightCommand::run: return Screen::godEncounterLines;
  }
  return Screen::godFightTurn;
}

}  // namespace kb
