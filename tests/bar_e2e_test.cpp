// The bar in a real terminal: a new character walks into the bar, looks at
// the weapons, buys one and walks back out to the main menu.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;

void typeLine(Tmux& tmux, const std::string& text) {
  tmux.text(text);
  tmux.keys("Enter");
}

TEST(BarEndToEnd, IntoTheBarBuyAWeaponAndBackOut) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toMainMenu("Bob"));

  typeLine(tmux, "o");
  ASSERT_TRUE(tmux.waitFor("Velmara."));
  typeLine(tmux, "a");
  ASSERT_TRUE(tmux.waitFor("[L]ist Weapons"));
  typeLine(tmux, "l");
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  EXPECT_EQ(tmux.line(12), "9. 5¼ in. Disk Launcher....................$10000");
  EXPECT_EQ(tmux.line(13), "10. 3½ in. Disk Launcher...................$15000");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("[L]ist Weapons"));

  // The start's 100 gold buy the schlong at once; a second one is too dear.
  typeLine(tmux, "b");
  ASSERT_TRUE(tmux.waitFor("What weapon do you Want?"));
  typeLine(tmux, "1");
  ASSERT_TRUE(tmux.waitFor("[L]ist Weapons"));
  typeLine(tmux, "b");
  ASSERT_TRUE(tmux.waitFor("What weapon do you Want?"));
  typeLine(tmux, "1");
  ASSERT_TRUE(tmux.waitFor("You don't have enough money"));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("[L]ist Weapons"));

  typeLine(tmux, "s");
  ASSERT_TRUE(tmux.waitFor("Velmara."));
  typeLine(tmux, "q");
  EXPECT_TRUE(tmux.waitFor("[O] Get to The Bar")) << tmux.screen();
}

}  // namespace
