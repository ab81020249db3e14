// The bank: the menu and its keys, the amounts the transfers take or refuse,
// the robbery's limits and its ten rolls, and the robbery used up for good.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/screen/number_format.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

// A player with some gold in the purse and some in the bank.
GameState filledPurse(float gold = 100, float balance = 50) {
  GameState state = testing::character("m");
  state.gold = gold;
  state.bankBalance = balance;
  state.bankVault = 5000;
  state.robsLeft = 1;
  state.hitPoints = 20;
  return state;
}

TEST(Bank, MenuShowsTheRobLineOnlyWhileARobberyIsLeft) {
  for (float robsLeft : {1.0f, 0.0f}) {
    Session session;
    session.state = filledPurse(0.5f, -30);
    session.state.robsLeft = robsLeft;
    session.console.printLine("left over from before");
    session.type("q");
    ASSERT_EQ(session.run(Screen::bankMenu), Screen::hub);

    std::vector<std::string> expected = {
        "                               ╔══════════╗",
        "                               ║   ßαⁿk   ║",
        "                               ╚══════════╝",
        "",
        "",
        "",
        "[D]eposit Money",
        "[W]ithdraw Money",
        "[R]ob The Bank",
        "[Q]uit To The Main Menu",
        "",
        "You have: .5 on you.",
        "You have:-30 in the Bank.",
        "",
    };
    if (robsLeft == 0) {
      expected.erase(expected.begin() + 8);
      expected.push_back("");
    }
    EXPECT_EQ(session.rows(1, 14), expected) << robsLeft;
    EXPECT_EQ(session.colourAt(2, 36), 3);
    EXPECT_EQ(session.colourAt(7, 1), 2);
    EXPECT_EQ(session.colourAt(robsLeft == 0 ? 11 : 12, 1), 12);
  }
}

TEST(Bank, MenuKeys) {
  struct Case {
    float robsLeft;
    std::vector<std::string> keys;  // typed one after the other
    Screen next;
  };
  const Case cases[] = {
      {1, {"d"}, Screen::depositScreen},
      {1, {"D"}, Screen::depositScreen},
      {1, {"w"}, Screen::withdrawalScreen},
      {1, {"W"}, Screen::withdrawalScreen},
      {1, {"r"}, Screen::robberyScreen},
      {1, {"R"}, Screen::robberyScreen},
      {1, {"q"}, Screen::hub},
      {1, {"Q"}, Screen::hub},
      // Every other key, cursor keys and Enter included, is dropped and the
      // menu keeps waiting as drawn.
      {1, {"x", "\r", " ", "\x1b[A", "1", "R"}, Screen::robberyScreen},
      {0, {"r", "R", "x", "\x1b[B", "w"}, Screen::withdrawalScreen},
      {0, {"r", "R", "Q"}, Screen::hub},
  };
  for (const Case& c : cases) {
    GameState before = filledPurse();
    before.robsLeft = c.robsLeft;
    testing::KeyCase pressed{"last key " + c.keys.back(), c.keys, c.next};
    pressed.clears = 1;
    testing::expectKeyCases(Screen::bankMenu, before, {pressed});
  }
}

// One transfer: what was typed at the prompt and what came of it.
struct Transfer {
  Screen screen;
  std::string typed;
  std::string reply;  // the row below the prompt
  float goldAfter;
  float balanceAfter;
};

TEST(Bank, DepositsAndWithdrawals) {
  constexpr float gold = 100;
  constexpr float balance = 50;
  const Transfer cases[] = {
      // 1 is "all of it", whatever the purse holds.
      {Screen::depositScreen, "1", "You deposit all of it.", 0, 150},
      {Screen::depositScreen, "1.0", "You deposit all of it.", 0, 150},
      {Screen::depositScreen, "100", "Okay.", 0, 150},
      {Screen::depositScreen, "2.5", "Okay.", 97.5f, 52.5f},
      {Screen::depositScreen, "0", "Okay.", gold, balance},
      {Screen::depositScreen, "", "Okay.", gold, balance},
      {Screen::depositScreen, "-80", "Okay.", 180, -30},
      {Screen::depositScreen, "100.5", "You don't have 100.5 on you.", gold, balance},
      {Screen::depositScreen, "1E+06", "You don't have 1000000 on you.", gold, balance},
      // No "all of it" when drawing out: 1 is one coin.
      {Screen::withdrawalScreen, "1", "Okay.", 101, 49},
      {Screen::withdrawalScreen, "50", "Okay.", 150, 0},
      {Screen::withdrawalScreen, ".25", "Okay.", 100.25f, 49.75f},
      {Screen::withdrawalScreen, "0", "Okay.", gold, balance},
      {Screen::withdrawalScreen, "", "Okay.", gold, balance},
      {Screen::withdrawalScreen, "-20", "Okay.", 80, 70},
      {Screen::withdrawalScreen, "51", "You don't have 51 in the bank.", gold, balance},
      {Screen::withdrawalScreen, "50.01", "You don't have 50.01 in the bank.", gold, balance},
  };
  for (const Transfer& c : cases) {
    const bool deposit = c.screen == Screen::depositScreen;
    const bool refused = c.reply.starts_with("You don't have");
    testing::KeyCase transfer{(deposit ? "deposit \"" : "withdraw \"") + c.typed + "\"", {c.typed + "\r", " "}};
    // A refusal asks again straight away, leaving the key unread.
    transfer.next = refused ? c.screen : Screen::bankMenu;
    transfer.keysLeft = refused ? testing::KeysLeft::some : testing::KeysLeft::none;
    transfer.rows = {
        deposit ? "You have: 100 on hand.   You have: 50 in the Bank.  1 For all of it."
                : "You have: 100 on hand.   You have: 50 in the Bank.",
        "",
        testing::echoed(deposit ? "How much would you like to deposit: " : "How much would you like to withdraw: ",
                        c.typed),
        c.reply,
        "",
    };
    transfer.colours = {{1, 1, 2}, {3, 1, 5}, {4, 1, 5}};
    transfer.change = [&c](GameState& state) {
      state.gold = c.goldAfter;
      state.bankBalance = c.balanceAfter;
    };
    testing::expectKeyCases(c.screen, filledPurse(gold, balance), {transfer});
  }
}

TEST(Bank, ARefusedDepositIsAskedForAgainOnAClearedScreen) {
  Session session;
  session.state = filledPurse();
  session.line("500").line("40").anyKey();
  const std::vector<Screen> trail = session.runUntil(Screen::depositScreen, Screen::bankMenu);
  EXPECT_EQ(trail, (std::vector<Screen>{Screen::depositScreen, Screen::depositScreen}));
  EXPECT_EQ(session.last, Screen::bankMenu);
  EXPECT_EQ(session.row(3), "How much would you like to deposit: 40");
  EXPECT_EQ(session.row(4), "Okay.");
  EXPECT_EQ(session.findRow("500"), 0);
  EXPECT_EQ(session.state.gold, 60);
  EXPECT_EQ(session.state.bankBalance, 90);
}

TEST(Bank, RobberyLimitsComeBeforeTheRoll) {
  struct Case {
    float vault;
    std::string typed;
    std::string reply;  // empty: the attempt is made
  };
  const std::string noMoney = "The bank don't have that much!";
  const std::string tooHeavy = "You can't carry that much!!";
  const Case cases[] = {
      {5000, "5001", noMoney}, {800, "1200", noMoney},  // above both: the vault is asked first
      {800, "800.5", noMoney}, {5000, "1001", tooHeavy}, {5000, "1000.5", tooHeavy},
      {5000, "1000", ""},      {800, "800", ""},         {5000, "0", ""},
      {5000, "", ""},          {5000, "-50", ""},
  };
  for (const Case& c : cases) {
    GameState before = filledPurse();
    before.bankVault = c.vault;
    testing::KeyCase robbery{
        "vault " + formatNumber(c.vault) + "amount \"" + c.typed + "\"", {c.typed + "\r", " "}, Screen::bankMenu};
    // Caught, so that an attempt is easy to tell by its changes.
    robbery.rolls = {{10, 10}};
    robbery.rows = {"There is currently:" + formatNumber(c.vault) + "in the Bank.", "",
                    testing::echoed("How much would you like to take: ", c.typed)};
    robbery.colours = {{1, 1, 2}, {3, 1, 5}};
    if (!c.reply.empty()) {
      robbery.rows.insert(robbery.rows.end(), {c.reply, ""});
      robbery.colours.push_back({4, 1, 5});
    } else {
      const std::string amount = formatNumber(c.typed.empty() ? 0 : std::stof(c.typed));
      robbery.rows.insert(robbery.rows.end(), {"", "", "", "You attempt to steal" + amount + "dollars."});
      robbery.colours.push_back({7, 1, 10});
      robbery.change = [](GameState& state) {
        state.robsLeft = 0;
        state.gold = 0;
      };
    }
    testing::expectKeyCases(Screen::robberyScreen, before, {robbery});
  }
}

TEST(Bank, RobberyOutcomes) {
  const std::string gotAway = "You were almost caught by the cops, you got away but without the money.";
  struct Case {
    int roll;
    std::vector<std::string> lines;
    float goldAfter;
    float vaultAfter;
    float hitPointsAfter;
  };
  const std::vector<std::string> stole = {"You succesfully stole 300 dollars from the bank"};
  const Case cases[] = {
      {1, stole, 400, 4700, 20}, {2, {gotAway, "You also get shot."}, 100, 5000, 10},
      {3, stole, 400, 4700, 20}, {4, {gotAway, "You also get bitten by a dog."}, 100, 5000, 16},
      {5, stole, 400, 4700, 20}, {6, {gotAway, "You also get hit with a round of bullets."}, 100, 5000, 20 * 0.2f},
      {7, stole, 400, 4700, 20}, {8, {gotAway, "You get hit in the head with a rock."}, 100, 5000, 20 * 0.98f},
      {9, stole, 400, 4700, 20}, {10, {"You were caught by the cops.  Bail cost was all of your money!!"}, 0, 5000, 20},
  };
  for (const Case& c : cases) {
    testing::KeyCase robbery{"roll " + std::to_string(c.roll), {"300\r", " "}, Screen::bankMenu};
    robbery.rolls = {{10, c.roll}};
    robbery.firstRow = 7;
    robbery.rows = {"You attempt to steal 300 dollars."};
    robbery.rows.insert(robbery.rows.end(), c.lines.begin(), c.lines.end());
    robbery.rows.push_back("");
    for (int row = 8; row < 8 + static_cast<int>(c.lines.size()); ++row) robbery.colours.push_back({row, 1, 10});
    robbery.change = [&c](GameState& state) {
      state.gold = c.goldAfter;
      state.bankVault = c.vaultAfter;
      state.hitPoints = c.hitPointsAfter;
      state.robsLeft = 0;  // the bank balance stays, even when caught
    };
    testing::expectKeyCases(Screen::robberyScreen, filledPurse(), {robbery});
  }
  // The rock's single-precision product, as the game prints it.
  EXPECT_EQ(formatNumber(20 * 0.98f), " 19.6 ");
}

TEST(Bank, TheRobberyIsUsedUpOnlyByAnAttempt) {
  Session session;
  session.state = filledPurse();
  // A refusal first: the [R]ob line stays and "r" opens the robbery again.
  session.line("2000").anyKey().type("r");
  session.line("-10").anyKey();
  // Then the menu without the line, where "r" and "R" do nothing.
  session.type("r").type("R").type("q");
  session.rigRolls({{10, 9}});
  const std::vector<Screen> trail = session.runUntil(Screen::robberyScreen, Screen::hub);

  EXPECT_EQ(trail,
            (std::vector<Screen>{Screen::robberyScreen, Screen::bankMenu, Screen::robberyScreen, Screen::bankMenu}));
  EXPECT_EQ(session.last, Screen::hub);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_EQ(session.state.robsLeft, 0);
  EXPECT_EQ(session.state.gold, 90);
  EXPECT_EQ(session.state.bankVault, 5010);
  EXPECT_EQ(session.rows(7, 9),
            (std::vector<std::string>{"[D]eposit Money", "[W]ithdraw Money", "[Q]uit To The Main Menu"}));
}

}  // namespace
}  // namespace kb
