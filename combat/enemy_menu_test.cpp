// The enemy menu as drawn, its single-key poll and joke entry, and the
// healer's four cases with their exact single-precision arithmetic.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/screen/number_format.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

const std::vector<std::string> menuBelowWeaponLine = {
    "", "[L]ººk ƒÖr ThÉ Enemy", "[S]hit Your Pants", "[H]ealers Hut", "[Q]uit to Main Menu", "",
};

TEST(EnemyMenu, IsDrawnWithThePurseCleanedUpAndTheTopWeaponPraised) {
  struct Case {
    float gold;
    float weapon;
    bool weaponLine;
    std::string goldLine;
  };
  const std::vector<Case> cases = {
      {100, 0, false, "You have: $ 100"},
      {0.5f, 15, true, "You have: $ 0"},
      {-3, 14, false, "You have: $ 0"},
  };
  for (const Case& c : cases) {
    GameState before = testing::character("m");
    before.gold = c.gold;
    before.weapon = c.weapon;
    before.hitPoints = 19.5f;
    before.experience = 75;
    testing::KeyCase drawn{c.goldLine + " weapon " + std::to_string(c.weapon), {"q"}, Screen::hub};
    if (c.weaponLine) drawn.rows.push_back("You've actually got Mr. Magoo's Dog?  Damn, you're gonna kick ass now!!");
    drawn.rows.insert(drawn.rows.end(), menuBelowWeaponLine.begin(), menuBelowWeaponLine.end());
    drawn.rows.insert(drawn.rows.end(), {"You currently have 19.5 hit points.", "You currently have 75 experiance.", "",
                                         c.goldLine, "", "Well... L, S, H, or Q?", ""});
    const int top = c.weaponLine ? 1 : 0;
    drawn.colours = {{top + 2, 1, 2}, {top + 7, 1, 3}, {top + 8, 1, 3}, {top + 10, 1, 12}, {top + 12, 1, 10}};
    // The cleaned purse stays clean.
    drawn.change = [](GameState& state) {
      if (state.gold < 1) state.gold = 0;
    };
    testing::expectKeyCases(Screen::enemyMenu, before, {drawn});
  }
}

TEST(EnemyMenu, EachKeyInEitherCaseLeadsOnAndOtherKeysAreDroppedSilently) {
  struct Case {
    std::string key;
    Screen next;
  };
  for (const Case& c : std::vector<Case>{{"l", Screen::monsterFight},
                                         {"L", Screen::monsterFight},
                                         {"h", Screen::healersHut},
                                         {"H", Screen::healersHut},
                                         {"q", Screen::hub},
                                         {"Q", Screen::hub}}) {
    Session session;
    session.startWithCharacter("m");
    // Letters of other menus, a cursor key, Esc, Enter and time with nothing typed.
    session.type("x").type("a").type("\x1b[A").type("\x1b").pause().type("\r").pause().type(c.key);
    std::vector<std::size_t> writtenAtEachRead;
    session.terminal.onRead = [&] { writtenAtEachRead.push_back(session.terminal.written().size()); };
    EXPECT_EQ(session.run(Screen::enemyMenu), c.next) << c.key;
    EXPECT_TRUE(session.terminal.scriptDone());
    // Nothing was sent after the menu was first shown.
    ASSERT_FALSE(writtenAtEachRead.empty());
    for (std::size_t written : writtenAtEachRead) EXPECT_EQ(written, writtenAtEachRead.front()) << c.key;
    EXPECT_EQ(session.row(12), "Well... L, S, H, or Q?");
    EXPECT_EQ(session.row(13), "");
  }
}

TEST(EnemyMenu, TheJokeEntryGivesNothingAndTheMenuIsDrawnAgainAfterAKey) {
  Session session;
  session.startWithCharacter("m");
  const GameState before = session.state;
  session.type("s");
  EXPECT_EQ(session.run(Screen::enemyMenu), std::nullopt);
  EXPECT_TRUE(session.ranDry);  // waiting for the key
  EXPECT_EQ(session.row(13), "You shit your pants and get $5000 gold, yeah right.");
  EXPECT_EQ(session.row(14), "");
  EXPECT_EQ(session.row(15), "                              (Press A Key To Continue)");
  EXPECT_EQ(session.colourAt(13, 1), 6);
  EXPECT_EQ(session.colourAt(15, 31), 10);

  Session again;
  again.startWithCharacter("m");
  again.type("S").anyKey();
  EXPECT_EQ(again.run(Screen::enemyMenu), Screen::enemyMenu);
  EXPECT_TRUE(sameState(again.state, before));
}

TEST(HealersHut, TakesTheFirstCaseThatHoldsComparedInSinglePrecision) {
  struct Case {
    float hitPoints, maxHitPoints, gold;
    std::string line;
    float hitPointsAfter, goldAfter;
  };
  const std::vector<Case> cases = {
      // No gold wins over full health.
      {20, 20, 0, "You don't have any friggen' gold!", 20, 0},
      {5, 20, 0, "You don't have any friggen' gold!", 5, 0},
      {40, 40, 7, "You are already at 40 hit points!!", 40, 7},
      {12, 20, 5, "You are healed a little bit!", 17, 0},
      {12.5f, 20, 7, "You are healed a little bit!", 19.5f, 0},
      {12, 20, 8, "You are fully healed!", 20, 0},
      {12.5f, 20, 7.5f, "You are fully healed!", 20, 0},
      {12, 20, 100, "You are fully healed!", 20, 92},
      // Above the maximum the hit points come down and the gold goes up.
      {25, 20, 10, "You are fully healed!", 20, 15},
      {19.6f, 20, 10, "You are fully healed!", 20, 10.0f - (20.0f - 19.6f)},
  };
  const auto fromTheEnemyMenu = [](Session& session) { session.console.setColor(10); };
  for (const Case& c : cases) {
    GameState before = testing::character("m");
    before.hitPoints = c.hitPoints;
    before.maxHitPoints = c.maxHitPoints;
    before.gold = c.gold;
    testing::KeyCase healed{c.line + " from " + formatNumber(c.hitPoints), {" "}, Screen::enemyMenu};
    healed.rows = {c.line, ""};
    healed.colours = {{1, 1, 10}};
    healed.change = [&c](GameState& state) {
      state.hitPoints = c.hitPointsAfter;
      state.gold = c.goldAfter;
    };
    testing::expectKeyCases(Screen::healersHut, before, {healed}, fromTheEnemyMenu);
  }
}

TEST(HealersHut, AFractionPaidInFullShowsInTheMenu) {
  Session session;
  session.startWithCharacter("m");
  session.state.hitPoints = 19.6f;
  session.state.gold = 10;
  session.anyKey().type("q");
  EXPECT_EQ(session.runUntil(Screen::healersHut, Screen::hub).back(), Screen::enemyMenu);
  EXPECT_EQ(session.row(10), "You have: $ 9.6");
  EXPECT_EQ(session.row(7), "You currently have 20 hit points.");
}

}  // namespace
}  // namespace kb
