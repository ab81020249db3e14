// The town in a real terminal: a new character goes from the main menu to the
// bank, deposits and withdraws, and the menu shows the balances.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;

// From the title to the main menu with a new character.
TEST(TownEndToEnd, ADepositAndAWithdrawalFromTheMainMenu) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toMainMenu());
  tmux.text("b");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("[R]ob The Bank")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("You have: 100 on you."), std::string::npos);

  tmux.text("d");
  ASSERT_TRUE(tmux.waitFor("How much would you like to deposit:"));
  EXPECT_EQ(tmux.line(1), "You have: 100 on hand.   You have: 0 in the Bank.  1 For all of it.");
  tmux.text("30");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Okay."));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("You have: 70 on you.")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("You have: 30 in the Bank."), std::string::npos);

  tmux.text("w");
  ASSERT_TRUE(tmux.waitFor("How much would you like to withdraw:"));
  tmux.text("12.5");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Okay."));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("You have: 82.5 on you.")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("You have: 17.5 in the Bank."), std::string::npos);

  tmux.text("q");
  EXPECT_TRUE(tmux.waitFor("║Knuckleboondock║"));
}

}  // namespace
