// The God fight: the encounter behind the wall, then turns of God's blow and
// the player's until one side is down. God's wounds stay between fights.
#include <array>
#include <string>
#include <string_view>

#include "combat/combat_screens.h"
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

// Printed in whatever colour the turn left.
Screen winTest(Console& console, GameState& state) {
  if (state.godHitPoints > 0) return Screen::godFightTurn;
  console.printLine("I can't believe you killed GOD!!");
  state.godKills = state.godKills + 1;
  state.godHitPoints = 100;
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace

Screen godEncounter(ScreenContext& context) {
  auto& [console, state, settings] = context;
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
  const std::string answer = console.inputText("Well:> ");
  if (answer == "f" || answer == "F") return Screen::godFightScreen;
  if (answer == "r" || answer == "R") return Screen::hub;
  console.setColor(11);
  console.printLine("No.");
  console.waitAnyKey();
  return Screen::godEncounterLines;
}

Screen godFightScreen(ScreenContext& context) {
  context.console.clearScreen();
  return Screen::godFightTurn;
}

// The fight's hit points, menu and command; every turn that leaves both
// sides standing comes back here below the turn's lines.
Screen godFightTurn(ScreenContext& context) {
  auto& [console, state, settings] = context;
  console.setColor(12);
  console.printLine();
  console.printText("God's Hitpoints: ");
  console.printNumber(state.godHitPoints);
  console.printLine();
  console.printText("Your Hitpoints: ");
  console.printNumber(state.hitPoints);
  console.printLine();
  console.setColor(2);

  const bool superAttackShown = state.superAttacksLeft != 0;
  if (superAttackShown) {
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
  const std::string command = console.inputText("Well:> ");

  if (command == "a" || command == "A") {
    // God strikes first; a player he fells gets no blow in.
    const Blow& godBlow = godBlows[static_cast<std::size_t>(roll(console, 10) - 1)];
    console.printLine(godBlow.line);
    state.hitPoints = state.hitPoints - godBlow.damage;
    if (state.hitPoints <= 0) {
      console.printLine("God takes his MAC-10 and finishes you off!!");
      return Screen::deathScreen;
    }
    const Blow& playerBlow = playerBlows[static_cast<std::size_t>(roll(console, 12) - 1)];
    console.printLine(playerBlow.line);
    state.godHitPoints = state.godHitPoints - playerBlow.damage;
    return winTest(console, state);
  }
  if (superAttackShown && (command == "s" || command == "S")) {
    console.setColor(12);
    console.printLine("You hack your way through God for 15 damage!!");
    state.godHitPoints = state.godHitPoints - 15;
    state.superAttacksLeft = state.superAttacksLeft - 1;
    console.waitAnyKey();
    return winTest(console, state);
  }
  if (command == "r" || command == "R") return Screen::godEncounterLines;

  console.setColor(13);
  console.printLine("Sorry.");
  console.waitAnyKey();
  // With the super attack on offer the fight starts over on a clear screen;
  // without it the menu comes again below.
  return superAttackShown ? Screen::godFightScreen : Screen::godFightTurn;
}

}  // namespace kb
