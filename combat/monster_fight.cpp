// The monster fight: one monster picked at random, fought turn by turn on a
// screen that scrolls, until one side falls or the player runs or begs.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "combat/combat_screens.h"
#include "core/dice.h"
#include "core/screen_helpers.h"

namespace kb {

namespace {

struct Monster {
  std::string_view name;
  float hitPoints;
};

// Indexed by the roll, 1 to 10.
constexpr std::array<Monster, 10> monsters = {{
    {"BLACK BEAR!!", 5},
    {"RABID SQUIRREL!!", 5},
    {"COP!!", 8},
    {"SEWER GATOR!!", 10},
    {"Druggy!", 8},
    {"WARE BOY!!", 10},
    {"MORT!", 15},
    {"Singing Chiuaua!!", 7},
    {"Dobbs Crumwaddle, the big baby!!", 1},
    {"God, not really. Glimmick pops out!!", 7},
}};
// The old classmate gets lines of his own instead of the encounter line.
constexpr int classmateRoll = 9;

// Indexed by the damage, from 1. The player's even blows keep their "for for".
constexpr std::array<std::string_view, 5> foeBlows = {
    "Your foe hit you for 1 damage!!", "Your foe hit you for 2 damage!!", "Your foe hit you for 3 damage!!",
    "Your foe hit you for 4 damage!!", "Your foe hit you for 5 damage!!",
};
constexpr std::array<std::string_view, 6> playerBlows = {
    "You hit your foe for 1 damage!!", "You hit your for for 2 damage!!", "You hit your foe for 3 damage!!",
    "You hit your for for 4 damage!!", "You hit your foe for 5 damage!!", "You hit your foe for 6 damage!!",
};

enum class Command { attack, superMove, run, beg, lookAgain, happyFace, sadFace };

// Said to a command the fight does not take, and the turn is shown again.
constexpr Refusal refusal{.line = "I'll take, GENITAILA for 300 Quillon.  I mean, INVALID ANSWER.",
                          .pause = Refusal::Pause::none};

const std::vector<Answer<Command>>& commands() {
  static const std::vector<Answer<Command>> answers = {
      {{"a", "A"}, Command::attack},
      {{"s", "S"}, Command::superMove},
      {{"r", "R"}, Command::run},
      {{"b", "B"}, Command::beg},
      {{"l", "L"}, Command::lookAgain},
      {{":)", ":>", ":-)", ":->", ";-)", ";->"}, Command::happyFace},
      {{":(", ":<", ":-(", ":-<", ";-(", ";-<"}, Command::sadFace},
  };
  return answers;
}

// Whether the once-a-run super move is still on offer this turn; it decides
// both the menu and what several answers do.
enum class SuperMove { left, usedUp };

SuperMove superMove(const GameState& state) {
  return state.specialMovesLeft != 0 ? SuperMove::left : SuperMove::usedUp;
}

void showTurn(Console& console, const GameState& state, std::string_view foeName) {
  console.printLine();
  console.setColor(12);
  console.printText(foeName);
  console.printText("'s Hit Points:");
  console.printNumber(state.foeHitPoints);
  console.printLine();
  console.printText("Your Hit Points:");
  console.printNumber(state.hitPoints);
  console.printLine();
  console.printLine();
  console.setColor(12);
  console.printLine("[A]ttack");
  if (superMove(state) == SuperMove::left) console.printLine("[S]uper Special Move");
  console.printLine("[R]un Away Scared");
  console.printLine("[B]eg ");
  console.printLine();
}

// Running and begging cost a fifth of the experience while the super move is
// unused, a twentieth once it is gone.
void loseFaceForLeaving(GameState& state, SuperMove move) {
  state.experience = state.experience * (move == SuperMove::left ? 0.8f : 0.95f);
  state.foeHitPoints = 10;
}

// True when the monster is dead; the reward has then been paid.
bool killCheck(Console& console, GameState& state) {
  if (state.foeHitPoints >= 1) return false;
  console.setColor(2);
  console.printLine("You killed your foe and got 10 gold and 75 exp!!");
  state.gold = state.gold + 10;
  state.foeHitPoints = 10;
  state.experience = state.experience + 75;
  console.waitAnyKey();
  return true;
}

// Rolls the monster, gives it its hit points and announces it.
const Monster& encounter(Console& console, Dice& dice, GameState& state) {
  const int monsterRoll = dice.roll(10);
  const Monster& foe = monsters[static_cast<std::size_t>(monsterRoll - 1)];
  state.foeHitPoints = foe.hitPoints;
  if (monsterRoll == classmateRoll) {
    console.printLine("He's holding his Mickey Mouse doll and Crying!!");
    console.printLine("Dobbs misses you completely with his doll, and starts to cry loudly!!");
  } else {
    console.printText("You've encountered a ");
    console.printLine(foe.name);
  }
  return foe;
}

// The player's command for this turn; none for one the fight does not take,
// the super move once it is spent included.
const Command* readCommand(Console& console, SuperMove move) {
  console.setColor(2);
  const Command* command = ask<Command>(console, Reading::line, "Your command [A]? ", commands(), refusal);
  if (command && *command == Command::superMove && move == SuperMove::usedUp) {
    refuse(console, refusal);
    return nullptr;
  }
  return command;
}

// One exchange of blows. The monster strikes first, so a player on his last
// hit point never gets a blow in; empty while the player stands.
std::optional<Screen> attackTurn(Console& console, Dice& dice, GameState& state) {
  const int foeDamage = dice.roll(5);
  console.printLine(foeBlows[static_cast<std::size_t>(foeDamage - 1)]);
  state.hitPoints = state.hitPoints - static_cast<float>(foeDamage);
  if (state.hitPoints < 1) {
    console.printLine("Sorry, you died!!");
    console.waitAnyKey();
    return Screen::deathScreen;
  }
  const int playerDamage = dice.roll(6);
  console.printLine(playerBlows[static_cast<std::size_t>(playerDamage - 1)]);
  state.foeHitPoints = state.foeHitPoints - static_cast<float>(playerDamage);
  return std::nullopt;
}

// What a command does; the screen the fight ends in, or empty while it goes
// on.
std::optional<Screen> play(Command command, Console& console, Dice& dice, GameState& state, SuperMove move) {
  switch (command) {
    case Command::superMove:
      state.specialMovesLeft = state.specialMovesLeft - 1;
      console.printLine("You chop off the head and severe all the limbs.");
      console.setColor(11);
      console.printLine("You're too tired to do that again today!!");
      state.foeHitPoints = 0;
      return std::nullopt;
    case Command::attack: return attackTurn(console, dice, state);
    case Command::run: loseFaceForLeaving(state, move); return Screen::enemyMenu;
    case Command::beg:
      loseFaceForLeaving(state, move);
      console.printText("Your foe screams out your name, ");
      console.printText(state.playerName);
      console.printLine(", and says, YOU WOOSY!!");
      console.waitAnyKey();
      return Screen::enemyMenu;
    case Command::lookAgain: console.printLine("You wanna go after another one, no."); return std::nullopt;
    case Command::happyFace:
      console.printLine("Damn, you slice it in half!!!");
      console.printLine("You don't get gold and stuff though!!");
      // Only a player who still has the super move in him can do this.
      if (move == SuperMove::left) state.foeHitPoints = 0;
      console.waitAnyKey();
      return std::nullopt;
    case Command::sadFace:
      console.printLine("Dammit, you fool, you just impaled yourself with your sword.");
      console.waitAnyKey();
      console.endProgram();
  }
  return std::nullopt;
}

}  // namespace

Screen monsterFight(ScreenContext& context) {
  Console& console = context.console;
  Dice& dice = context.dice;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(30);
  console.printLine();
  console.printLine("                           ()()()() FIGHT ()()()()");
  console.setColor(2);
  console.printLine();
  const Monster& foe = encounter(console, dice, state);

  // The turns loop inside this one screen: the monster's name lives only as
  // long as the fight, and nothing is cleared between turns. A turn starts
  // with the monster standing, so a turn without blows kills nothing.
  for (;;) {
    showTurn(console, state, foe.name);
    const SuperMove move = superMove(state);
    const Command* command = readCommand(console, move);
    if (!command) continue;
    if (const std::optional<Screen> end = play(*command, console, dice, state, move)) return *end;
    if (killCheck(console, state)) return Screen::enemyMenu;
  }
}

}  // namespace kb
