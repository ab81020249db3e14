// The God fight: the level gate, the encounter and its answers, the fight's
// two menus, God's blow before the player's, the one super attack, God's
// wounds kept between fights, and ten wins ending the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/random.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;
using testing::stateAfterDraws;

void levelSevenPlayer(Session& session) {
  session.startWithCharacter("M");
  session.state.level = 7;
  session.state.maxHitPoints = 90;
  session.state.hitPoints = 90;
}

const std::vector<std::string> encounterLines = {
    "You come upto this large hole (in the wall), and you peek through.  You",
    "see two red eyes staring at you.  Then all you see is this enourmous",
    "body break through the wall and crush you!!",
    "",
    "",
    "[F]ight God",
    "[R]un For Your Life",
    "",
};

TEST(GodEncounter, BelowLevelSevenThePlayerIsTurnedAway) {
  Session session;
  levelSevenPlayer(session);
  session.state.level = 6;
  const GameState before = session.state;
  session.anyKey();
  EXPECT_EQ(session.run(Screen::godEncounter), Screen::hub);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_TRUE(sameState(session.state, before));
  EXPECT_EQ(session.row(1), "You aren't strong enough to face god!!!");
  EXPECT_EQ(session.row(2), "");
  EXPECT_EQ(session.colourAt(1, 1), 2);
}

TEST(GodEncounter, TheWallBreaksAndEachAnswerLeadsOn) {
  struct Case {
    std::string answer;
    std::optional<Screen> next;
  };
  const std::vector<Case> cases = {
      {"f", Screen::godFightScreen},
      {"F", Screen::godFightScreen},
      {"  f ", Screen::godFightScreen},
      {"r", Screen::hub},
      {"R", Screen::hub},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Session session;
    levelSevenPlayer(session);
    const GameState before = session.state;
    session.line(c.answer);
    std::vector<Screen> trail = session.runUntil(Screen::godEncounter, *c.next);
    EXPECT_EQ(trail, (std::vector<Screen>{Screen::godEncounter, Screen::godEncounterLines}));
    EXPECT_EQ(session.last, c.next);
    EXPECT_TRUE(sameState(session.state, before));
    std::vector<std::string> expected = encounterLines;
    expected.push_back("Well:> " + c.answer.substr(0, c.answer.find_last_not_of(' ') + 1));
    EXPECT_EQ(session.rows(1, 9), expected);
    EXPECT_EQ(session.colourAt(1, 1), 2);
    EXPECT_EQ(session.colourAt(6, 1), 10);
    EXPECT_EQ(session.colourAt(9, 1), 12);
  }
}

TEST(GodEncounter, AnyOtherAnswerSaysNoAndTellsTheStoryAgainInItsColour) {
  Session session;
  levelSevenPlayer(session);
  const auto clears = session.console.screen().clearCount();
  session.line("fight").anyKey().line("F");
  const std::vector<Screen> trail = session.runUntil(Screen::godEncounter, Screen::godFightScreen);
  EXPECT_EQ(trail, (std::vector<Screen>{Screen::godEncounter, Screen::godEncounterLines, Screen::godEncounterLines}));
  EXPECT_EQ(session.last, Screen::godFightScreen);
  EXPECT_EQ(session.console.screen().clearCount(), clears + 1);  // the encounter's own only
  EXPECT_EQ(session.row(9), "Well:> fight");
  EXPECT_EQ(session.row(10), "No.");
  EXPECT_EQ(session.colourAt(10, 1), 11);
  std::vector<std::string> again = encounterLines;
  again.push_back("Well:> F");
  EXPECT_EQ(session.rows(11, 19), again);
  EXPECT_EQ(session.colourAt(11, 1), 11);
  EXPECT_EQ(session.colourAt(16, 1), 10);
}

TEST(GodFight, TheFightScreenWithAndWithoutTheSuperAttack) {
  struct Case {
    float superAttacksLeft;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {1,
       {"", "God's Hitpoints:  100", "Your Hitpoints:  90", "", "[A]ttack God", "[S]uper Attack", "[R]un Away", "",
        "Well:>"}},
      {0, {"", "God's Hitpoints:  100", "Your Hitpoints:  90", "", "", "[A]ttack God", "[R]un Away", "", "Well:>"}},
  };
  for (const Case& c : cases) {
    Session session;
    levelSevenPlayer(session);
    session.state.superAttacksLeft = c.superAttacksLeft;
    session.console.printLine("the encounter, cleared away");
    EXPECT_EQ(session.runUntil(Screen::godFightScreen, Screen::hub),
              (std::vector<Screen>{Screen::godFightScreen, Screen::godFightTurn}));
    EXPECT_TRUE(session.ranDry);
    EXPECT_EQ(session.rows(1, 10), [&] {
      auto shown = c.shown;
      shown.push_back("");
      return shown;
    }());
    EXPECT_EQ(session.colourAt(2, 1), 12);
    EXPECT_EQ(session.colourAt(3, 1), 12);
    EXPECT_EQ(session.colourAt(7, 1), 11);
    EXPECT_EQ(session.colourAt(9, 1), 10);
  }
}

TEST(GodFight, AWonFightCountsTheKillAndGivesGodBackHisHundred) {
  Session session;
  levelSevenPlayer(session);
  session.state.godHitPoints = 14;
  // God hits for 4 (roll 3), the player for 5 and then for 9 (rolls 4, 8).
  session.rigRolls({{10, 3}, {12, 4}, {10, 10}, {12, 8}});
  GameState expected = session.state;
  expected.hitPoints = 90 - 4 - 12;
  expected.godHitPoints = 100;
  expected.godKills = 1;
  session.line("a").line("A").anyKey();
  const std::vector<Screen> trail = session.runUntil(Screen::godFightTurn, Screen::hub);
  EXPECT_EQ(trail, (std::vector<Screen>{Screen::godFightTurn, Screen::godFightTurn}));
  EXPECT_EQ(session.last, Screen::hub);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_TRUE(sameState(session.state, expected));
  const int first = session.findRow("Well:> a");
  ASSERT_NE(first, 0);
  // The second turn's numbers come below the first turn's lines.
  EXPECT_EQ(session.rows(first + 1, first + 13), (std::vector<std::string>{
                                                     "God hit you for 4 damage!",
                                                     "You hit God for 5 damage!",
                                                     "",
                                                     "God's Hitpoints:  9",
                                                     "Your Hitpoints:  86",
                                                     "",
                                                     "[A]ttack God",
                                                     "[S]uper Attack",
                                                     "[R]un Away",
                                                     "",
                                                     "Well:> A",
                                                     "God hit you for 12 damage!",
                                                     "You hit God for 9 damage!",
                                                 }));
  EXPECT_EQ(session.row(first + 14), "I can't believe you killed GOD!!");
  EXPECT_EQ(session.colourAt(first + 1, 1), 10);
  EXPECT_EQ(session.colourAt(first + 14, 1), 10);
}

TEST(GodFight, ALostFightGoesToDeathAtOnceWithoutThePlayersBlow) {
  for (float hitPoints : {4.0f, 3.0f}) {  // to exactly 0, and below
    Session session;
    levelSevenPlayer(session);
    session.state.hitPoints = hitPoints;
    session.state.godHitPoints = 60;
    session.rigRolls({{10, 3}});
    const std::uint32_t start = session.dice.generator().state();
    GameState expected = session.state;
    expected.hitPoints = hitPoints - 4;
    session.line("a");
    EXPECT_EQ(session.run(Screen::godFightTurn), Screen::deathScreen);
    EXPECT_TRUE(session.terminal.scriptDone());  // no key waited for
    EXPECT_TRUE(sameState(session.state, expected));
    EXPECT_EQ(session.dice.generator().state(), stateAfterDraws(start, 1));
    const int prompt = session.findRow("Well:> a");
    EXPECT_EQ(
        session.rows(prompt + 1, prompt + 3),
        (std::vector<std::string>{"God hit you for 4 damage!", "God takes his MAC-10 and finishes you off!!", ""}));
  }
}

TEST(GodFight, TheOneSuperAttackStrikesAloneAndWinsOnFifteenOrFewer) {
  struct Case {
    float godHitPoints;
    Screen next;
    float godHitPointsAfter;
    float godKillsAfter;
  };
  for (const Case& c : std::vector<Case>{{15, Screen::hub, 100, 1}, {16, Screen::godFightTurn, 1, 0}}) {
    SCOPED_TRACE(c.godHitPoints);
    Session session;
    levelSevenPlayer(session);
    session.state.godHitPoints = c.godHitPoints;
    const std::uint32_t start = session.dice.generator().state();
    GameState expected = session.state;
    expected.superAttacksLeft = 0;
    expected.godHitPoints = c.godHitPointsAfter;
    expected.godKills = c.godKillsAfter;
    session.line("S").anyKey();
    if (c.next == Screen::hub) session.anyKey();
    EXPECT_EQ(session.run(Screen::godFightTurn), c.next);
    EXPECT_TRUE(session.terminal.scriptDone());
    EXPECT_TRUE(sameState(session.state, expected));
    EXPECT_EQ(session.dice.generator().state(), start);
    EXPECT_EQ(session.row(10), "You hack your way through God for 15 damage!!");
    EXPECT_EQ(session.colourAt(10, 1), 12);
    if (c.next == Screen::hub) {
      EXPECT_EQ(session.row(11), "I can't believe you killed GOD!!");
      EXPECT_EQ(session.colourAt(11, 1), 12);
    }
  }
}

TEST(GodFight, AWrongCommandStartsOverClearedOnlyWhileTheSuperAttackIsShown) {
  struct Case {
    float superAttacksLeft;
    std::string command;
    Screen next;
  };
  const std::vector<Case> cases = {
      {1, "x", Screen::godFightScreen}, {1, "attack", Screen::godFightScreen}, {0, "s", Screen::godFightTurn},
      {0, "S", Screen::godFightTurn},   {0, "x", Screen::godFightTurn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " with " + std::to_string(static_cast<int>(c.superAttacksLeft)));
    Session session;
    levelSevenPlayer(session);
    session.state.superAttacksLeft = c.superAttacksLeft;
    const GameState before = session.state;
    session.line(c.command).anyKey();
    EXPECT_EQ(session.run(Screen::godFightTurn), c.next);
    EXPECT_TRUE(session.terminal.scriptDone());
    EXPECT_TRUE(sameState(session.state, before));
    EXPECT_EQ(session.row(10), "Sorry.");
    EXPECT_EQ(session.colourAt(10, 1), 13);
  }
}

TEST(GodFight, RunningAwayBringsBackTheEncounterAndGodKeepsHisWounds) {
  Session session;
  levelSevenPlayer(session);
  session.rigRolls({{10, 1}, {12, 12}});
  // Fight, strike once, run, choose to fight again, then run home.
  session.line("f").line("a").line("r").line("F").line("R").line("r");
  const std::vector<Screen> trail = session.runUntil(Screen::godEncounter, Screen::hub);
  EXPECT_EQ(trail, (std::vector<Screen>{Screen::godEncounter, Screen::godEncounterLines, Screen::godFightScreen,
                                        Screen::godFightTurn, Screen::godFightTurn, Screen::godEncounterLines,
                                        Screen::godFightScreen, Screen::godFightTurn, Screen::godEncounterLines}));
  EXPECT_EQ(session.last, Screen::hub);
  EXPECT_EQ(session.state.godHitPoints, 86);
  EXPECT_EQ(session.state.hitPoints, 88);
  // The second look at the fight shows God as he was left.
  EXPECT_NE(session.findRow("God's Hitpoints:  86"), 0);
  // After running, the encounter's lines come in the fight's prompt colour.
  const int again = session.findRow("Well:> R");
  ASSERT_NE(again, 0);
  EXPECT_EQ(session.row(again + 1), encounterLines[0]);
  EXPECT_EQ(session.colourAt(again + 1, 1), 10);
}

// Plays from the main menu as a patient player would: Ω at the menu, "f" at
// the encounter, "a" in the fight and a key wherever one is waited for.
void playGodFights(Session& session) {
  session.terminal.onRead = [&session] {
    if (!session.terminal.scriptDone()) return;
    const ScreenModel& screen = session.console.screen();
    const std::string prompt = session.row(screen.cursorRow());
    if (prompt == "Well:)") {
      session.type("Ω\r");
    } else if (prompt == "Well:>") {
      session.type(session.row(screen.cursorRow() - 2) == "[R]un For Your Life" ? "f\r" : "a\r");
    } else {
      session.anyKey();
    }
  };
}

TEST(GodFight, TheTenthWinEndsTheGameAtTheMainMenu) {
  Session session;
  levelSevenPlayer(session);
  session.state.hitPoints = 100000;
  playGodFights(session);
  const std::vector<Screen> trail = session.runUntil(Screen::mainMenu, Screen::titleScreen, 100000);
  EXPECT_TRUE(session.ended);
  EXPECT_EQ(session.state.godKills, 10);
  EXPECT_EQ(session.state.godHitPoints, 100);
  EXPECT_EQ(session.state.superAttacksLeft, 1);
  // Back at the menu after each of the ten wins, and ended on the last visit.
  EXPECT_EQ(std::count(trail.begin(), trail.end(), Screen::mainMenu), 11);
  EXPECT_EQ(trail.back(), Screen::mainMenu);
  EXPECT_EQ(session.row(1), "YOU HAVE BEATEN THE GAME!!!");
}

}  // namespace
}  // namespace kb
