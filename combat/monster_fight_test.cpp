// The monster fight: the monster table, the turns with their rolls in order,
// every command in both forms of the menu, the reward, death and the answers
// that end the fight or the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/screen/number_format.h"
#include "console/random.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;
using testing::stateAfterDraws;

// The generator's state after `draws` values from `start`.

TEST(MonsterFight, TurnsScrollOnUntilTheMonsterFallsAndPaysItsReward) {
  Session session;
  session.startWithCharacter("m", "Bob");
  // A black bear; 2 then 2 on the first turn, 1 then 4 on the second.
  session.rigRolls({{10, 1}, {5, 2}, {6, 2}, {5, 1}, {6, 4}});
  GameState expected = session.state;
  expected.hitPoints = 17;
  expected.gold = 110;
  expected.experience = 75;
  expected.foeHitPoints = 10;  // -1 at the kill, then ready for the next fight
  session.line("a").line("A").anyKey();
  EXPECT_EQ(session.run(Screen::monsterFight), Screen::enemyMenu);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_TRUE(sameState(session.state, expected));

  // 29 lines and the cursor's row on a 24-row text area: the first six have
  // scrolled away.
  EXPECT_EQ(session.rows(1, 24), (std::vector<std::string>{
                                     "Your Hit Points: 20",
                                     "",
                                     "[A]ttack",
                                     "[S]uper Special Move",
                                     "[R]un Away Scared",
                                     "[B]eg",
                                     "",
                                     "Your command [A]? a",
                                     "Your foe hit you for 2 damage!!",
                                     "You hit your for for 2 damage!!",
                                     "",
                                     "BLACK BEAR!!'s Hit Points: 3",
                                     "Your Hit Points: 18",
                                     "",
                                     "[A]ttack",
                                     "[S]uper Special Move",
                                     "[R]un Away Scared",
                                     "[B]eg",
                                     "",
                                     "Your command [A]? A",
                                     "Your foe hit you for 1 damage!!",
                                     "You hit your for for 4 damage!!",
                                     "You killed your foe and got 10 gold and 75 exp!!",
                                     "",
                                 }));
  EXPECT_EQ(session.console.screen().clearCount(), 1u);  // the fight's own, once
  EXPECT_EQ(session.colourAt(12, 1), 12);
  EXPECT_EQ(session.colourAt(18, 1), 12);
  EXPECT_EQ(session.colourAt(20, 1), 2);
  EXPECT_EQ(session.colourAt(21, 1), 2);
  EXPECT_EQ(session.colourAt(23, 1), 2);
}

TEST(MonsterFight, TheFightOpensWithTheBannerTheMonsterAndTheMenu) {
  Session session;
  session.startWithCharacter("m", "Bob");
  session.rigRolls({{10, 8}});
  EXPECT_EQ(session.run(Screen::monsterFight), std::nullopt);
  EXPECT_TRUE(session.ranDry);
  EXPECT_EQ(session.rows(1, 15), (std::vector<std::string>{
                                     "",
                                     "                           ()()()() FIGHT ()()()()",
                                     "",
                                     "You've encountered a Singing Chiuaua!!",
                                     "",
                                     "Singing Chiuaua!!'s Hit Points: 7",
                                     "Your Hit Points: 20",
                                     "",
                                     "[A]ttack",
                                     "[S]uper Special Move",
                                     "[R]un Away Scared",
                                     "[B]eg",
                                     "",
                                     "Your command [A]?",
                                     "",
                                 }));
  EXPECT_EQ(session.colourAt(2, 28), 30);
  EXPECT_EQ(session.colourAt(4, 1), 2);
  EXPECT_EQ(session.colourAt(14, 1), 2);
  EXPECT_EQ(session.state.foeHitPoints, 7);
}

TEST(MonsterFight, EveryRollMeetsItsMonster) {
  const std::vector<std::pair<std::string, float>> table = {
      {"BLACK BEAR!!", 5},
      {"", 5},
      {"COP!!", 8},
      {"", 10},
      {"Druggy!", 8},
      {"WARE BOY!!", 10},
      {"MORT!", 15},
      {"Singing Chiuaua!!", 7},
      {"Dobbs Crumwaddle", 1},
      {"God, not really. Glimmick pops out!!", 7},
  };
  for (int roll = 1; roll <= 10; ++roll) {
    SCOPED_TRACE(roll);
    const auto& [name, hitPoints] = table[static_cast<std::size_t>(roll - 1)];
    Session session;
    session.startWithCharacter("m", "Bob");
    session.rigRolls({{10, roll}});
    session.run(Screen::monsterFight);
    EXPECT_EQ(session.state.foeHitPoints, hitPoints);
    const std::string hitPointsRow = session.row(6);
    if (roll == 9) {
      // The old classmate: his two lines take the encounter line's place.
      EXPECT_EQ(session.row(4), "He's holding his Mickey Mouse doll and Crying!!");
      EXPECT_EQ(session.row(5), "Dobbs misses you completely with his doll, and starts to cry loudly!!");
      EXPECT_EQ(session.row(6), "");
      EXPECT_EQ(session.row(7).rfind("Dobbs Crumwaddle", 0), 0u) << session.row(7);
      EXPECT_EQ(session.findRow("You've encountered"), 0);
      continue;
    }
    const std::string encounter = session.row(4);
    ASSERT_EQ(encounter.rfind("You've encountered a ", 0), 0u) << encounter;
    const std::string foeName = encounter.substr(21);
    EXPECT_FALSE(foeName.empty());
    if (!name.empty()) {
      EXPECT_EQ(foeName, name);
    }
    EXPECT_EQ(hitPointsRow, foeName + "'s Hit Points: " + std::to_string(static_cast<int>(hitPoints)));
  }
}

TEST(MonsterFight, TheClassmateStrikesFirstAndFallsToAnyBlow) {
  Session session;
  session.startWithCharacter("m", "Bob");
  session.rigRolls({{10, 9}, {5, 1}, {6, 1}});
  session.line("a").anyKey();
  EXPECT_EQ(session.run(Screen::monsterFight), Screen::enemyMenu);
  const int prompt = session.findRow("Your command [A]? a");
  ASSERT_NE(prompt, 0);
  EXPECT_EQ(session.rows(prompt + 1, prompt + 3),
            (std::vector<std::string>{"Your foe hit you for 1 damage!!", "You hit your foe for 1 damage!!",
                                      "You killed your foe and got 10 gold and 75 exp!!"}));
  EXPECT_EQ(session.state.hitPoints, 19);
}

TEST(MonsterFight, DeathComesBeforeThePlayerStrikesAndLeavesTheFoesHitPoints) {
  Session session;
  session.startWithCharacter("m", "Bob");
  session.state.hitPoints = 3;
  session.rigRolls({{10, 7}, {5, 5}});
  const std::uint32_t start = session.dice.generator().state();
  GameState expected = session.state;
  expected.hitPoints = -2;
  expected.foeHitPoints = 15;
  session.line("a").anyKey();
  EXPECT_EQ(session.run(Screen::monsterFight), Screen::deathScreen);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_TRUE(sameState(session.state, expected));
  // The monster and its blow were drawn; the player's blow never was.
  EXPECT_EQ(session.dice.generator().state(), stateAfterDraws(start, 2));
  const int prompt = session.findRow("Your command [A]? a");
  EXPECT_EQ(session.rows(prompt + 1, prompt + 3),
            (std::vector<std::string>{"Your foe hit you for 5 damage!!", "Sorry, you died!!", ""}));
}

// One command typed at the first prompt of a fight against MORT (15 hit
// points), by a player with 1000 experience, with or without the super move.
struct CommandCase {
  std::string typed;
  float movesLeft;
  std::vector<std::string> linesAfter;  // below the echoed command
  enum class Then { enemyMenu, fightGoesOn, programEnds } then;
  std::function<void(GameState&)> change;
  int keysWaitedFor = 0;
  int draws = 1;  // the monster's roll; an attack adds two
};

std::vector<CommandCase> commandCases() {
  using Then = CommandCase::Then;
  const std::vector<std::string> attack = {"Your foe hit you for 3 damage!!", "You hit your for for 4 damage!!"};
  const auto attacked = [](GameState& s) {
    s.hitPoints = 17;
    s.foeHitPoints = 11;
  };
  const std::vector<std::string> invalid = {"I'll take, GENITAILA for 300 Quillon.  I mean, INVALID ANSWER."};
  const auto nothing = [](GameState&) {};
  const std::string beg = "Your foe screams out your name, Bob, and says, YOU WOOSY!!";
  const std::string win = "You killed your foe and got 10 gold and 75 exp!!";
  const auto leaves = [](float experience) {
    return [experience](GameState& s) {
      s.experience = experience;
      s.foeHitPoints = 10;
    };
  };
  const auto won = [](GameState& s) {
    s.experience = 1075;
    s.gold = 110;
    s.foeHitPoints = 10;
  };

  std::vector<CommandCase> cases;
  for (float moves : {1.0f, 0.0f}) {
    const bool left = moves != 0;
    const float kept = left ? 800 : 950;
    for (const char* a : {"a", "A"}) cases.push_back({a, moves, attack, Then::fightGoesOn, attacked, 0, 3});
    for (const char* r : {"r", "R"}) cases.push_back({r, moves, {}, Then::enemyMenu, leaves(kept)});
    for (const char* b : {"b", "B"}) cases.push_back({b, moves, {beg}, Then::enemyMenu, leaves(kept), 1});
    for (const char* l : {"l", "L"})
      cases.push_back({l, moves, {"You wanna go after another one, no."}, Then::fightGoesOn, nothing});
    for (const char* happy : {":)", ":>", ":-)", ":->", ";-)", ";->"}) {
      std::vector<std::string> lines = {"Damn, you slice it in half!!!", "You don't get gold and stuff though!!"};
      if (left) lines.push_back(win);
      cases.push_back(
          {happy, moves, lines, left ? Then::enemyMenu : Then::fightGoesOn, left ? won : nothing, left ? 2 : 1});
    }
    for (const char* sad : {":(", ":<", ":-(", ":-<", ";-(", ";-<"})
      cases.push_back({sad,
                       moves,
                       {"Dammit, you fool, you just impaled yourself with your sword."},
                       Then::programEnds,
                       nothing,
                       1});
    for (const char* other : {"", "x", "a ", " a", "attack", "Attack", "q", ":-|"})
      cases.push_back({other, moves, invalid, Then::fightGoesOn, nothing});
  }
  for (const char* s : {"s", "S"}) {
    cases.push_back(
        {s,
         1,
         {"You chop off the head and severe all the limbs.", "You're too tired to do that again today!!", win},
         Then::enemyMenu,
         [won](GameState& state) {
           won(state);
           state.specialMovesLeft = 0;
         },
         1});
    cases.push_back({s, 0, invalid, Then::fightGoesOn, nothing});
  }
  return cases;
}

TEST(MonsterFight, EachCommandInBothFormsOfTheMenu) {
  for (const CommandCase& c : commandCases()) {
    SCOPED_TRACE("\"" + c.typed + "\" with " + std::to_string(static_cast<int>(c.movesLeft)) + " super moves");
    Session session;
    session.startWithCharacter("m", "Bob");
    session.state.experience = 1000;
    session.state.specialMovesLeft = c.movesLeft;
    session.rigRolls({{10, 7}, {5, 3}, {6, 4}});
    const std::uint32_t start = session.dice.generator().state();
    GameState expected = session.state;
    expected.foeHitPoints = 15;
    c.change(expected);
    // Exactly the keys the waits take: a wait too many runs the script dry,
    // one too few leaves a key in the script or in the next command.
    session.line(c.typed);
    for (int key = 0; key < c.keysWaitedFor; ++key) session.anyKey();

    const auto next = session.run(Screen::monsterFight);
    switch (c.then) {
      case CommandCase::Then::enemyMenu: EXPECT_EQ(next, Screen::enemyMenu); break;
      case CommandCase::Then::programEnds: EXPECT_TRUE(session.ended); break;
      case CommandCase::Then::fightGoesOn:
        // Stopped at the next prompt.
        EXPECT_EQ(next, std::nullopt);
        EXPECT_TRUE(session.ranDry);
        break;
    }
    EXPECT_TRUE(session.terminal.scriptDone());
    EXPECT_TRUE(sameState(session.state, expected));
    EXPECT_EQ(session.dice.generator().state(), stateAfterDraws(start, c.draws));
    EXPECT_EQ(session.findRow("[S]uper Special Move") != 0, c.movesLeft != 0);

    // Rows are read without their trailing blanks.
    std::string echoed = "Your command [A]? " + c.typed;
    echoed.erase(echoed.find_last_not_of(' ') + 1);
    const int prompt = session.findRow(echoed);
    ASSERT_NE(prompt, 0);
    const int after = prompt + 1;
    EXPECT_EQ(session.rows(after, after + static_cast<int>(c.linesAfter.size()) - 1), c.linesAfter);
    const int nextRow = after + static_cast<int>(c.linesAfter.size());
    if (c.then == CommandCase::Then::fightGoesOn) {
      EXPECT_EQ(session.row(nextRow), "");
      EXPECT_EQ(session.row(nextRow + 1),
                "MORT!'s Hit Points: " + std::to_string(static_cast<int>(expected.foeHitPoints)));
      EXPECT_EQ(session.row(nextRow + 2), "Your Hit Points: " + std::to_string(static_cast<int>(expected.hitPoints)));
      const std::vector<std::string> shown = session.rows();
      const auto lastShown =
          std::find_if(shown.rbegin(), shown.rend(), [](const std::string& r) { return !r.empty(); });
      EXPECT_EQ(*lastShown, "Your command [A]?");
    } else {
      EXPECT_EQ(session.row(nextRow), "");
    }
  }
}

TEST(MonsterFight, TheSuperMoveIsInTheSuperMoveColourAndStrikesAlone) {
  Session session;
  session.startWithCharacter("m", "Bob");
  session.rigRolls({{10, 3}});
  session.line("s").anyKey();
  EXPECT_EQ(session.run(Screen::monsterFight), Screen::enemyMenu);
  const int chop = session.findRow("You chop off the head");
  ASSERT_NE(chop, 0);
  EXPECT_EQ(session.colourAt(chop, 1), 2);
  EXPECT_EQ(session.colourAt(chop + 1, 1), 11);
  EXPECT_EQ(session.colourAt(chop + 2, 1), 2);
  EXPECT_EQ(session.findRow("Your foe hit you"), 0);
}

TEST(MonsterFight, RunningAgainAndAgainLeavesFractionsOfExperience) {
  Session session;
  session.startWithCharacter("m", "Bob");
  session.state.experience = 75;
  for (float expected : {60.0f, 48.0f, 38.4f}) {
    session.line("r");
    EXPECT_EQ(session.run(Screen::monsterFight), Screen::enemyMenu);
    EXPECT_EQ(session.state.experience, expected);
  }
  EXPECT_EQ(formatNumber(session.state.experience), " 38.4 ");
}

}  // namespace
}  // namespace kb
