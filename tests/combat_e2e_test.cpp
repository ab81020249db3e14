// The fights in the real binary: a monster fight played in a real terminal,
// and a magic phrase the escape could never accept stopping the start (an
// empty one is the default, as for every setting).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;

TEST(CombatEndToEnd, AFightFromTheMainMenuToTheEnemyMenuAndBack) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toMainMenu("Zed"));

  tmux.text("s");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Well... L, S, H, or Q?"));
  EXPECT_EQ(tmux.line(2), "[L]ººk ƒÖr ThÉ Enemy");
  EXPECT_EQ(tmux.line(7), "You currently have 20 hit points.");
  EXPECT_EQ(tmux.line(10), "You have: $ 100");

  tmux.text("L");
  ASSERT_TRUE(tmux.waitFor("Your command [A]?"));
  EXPECT_EQ(tmux.line(2), "                           ()()()() FIGHT ()()()()");
  tmux.text("S");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("You killed your foe and got 10 gold and 75 exp!!"));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("You have: $ 110"));
  EXPECT_EQ(tmux.line(8), "You currently have 75 experiance.");

  tmux.text("q");
  ASSERT_TRUE(tmux.waitFor("[S]earch for Enemy"));
  EXPECT_TRUE(tmux.waitFor("Well:)"));
}

TEST(CombatEndToEnd, AMagicPhraseTheEscapeCouldNeverAcceptStopsTheStartWithStatusTwo) {
  const std::vector<std::string> bad = {
      "\xff"
      "abc",
      "Euro \xe2\x82\xac",
      "one, two",
      " Xq7z",
      "Zq9x ",
      "rune \xe2\x95\xac\xe2\x8c\x90"};
  for (const std::string& value : bad) {
    SCOPED_TRACE(value);
    const Result result =
        shell("KNUCKLEBOONDOCK_MAGIC_PHRASE=" + quoted(value) + " " + binary + " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output.rfind("knuckleboondock: KNUCKLEBOONDOCK_MAGIC_PHRASE ", 0), 0u) << result.output;
    if (value.size() > 3) {
      EXPECT_EQ(result.output.find(value), std::string::npos) << result.output;
    }
  }
}

TEST(CombatEndToEnd, AnEmptyMagicPhraseStartsTheGameWithTheDefault) {
  // The game runs to the end of its input: the title, then status 0.
  const Result result = shell("KNUCKLEBOONDOCK_MAGIC_PHRASE= " + binary + " </dev/null 2>&1");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("KNUCKLEBOONDOCK_MAGIC_PHRASE"), std::string::npos) << result.output;
}

}  // namespace
