// The graphics demo of the real binary in a real terminal (tmux): the
// circles appear and grow, the finished picture waits without using the
// processor, and Esc lands on the first menu.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;

// Cells of the picture: braille characters, U+2800-U+28FF, are E2 A0-A3 xx.
int brailleCells(const std::string& screen) {
  int cells = 0;
  for (std::size_t at = screen.find('\xe2'); at != std::string::npos && at + 1 < screen.size();
       at = screen.find('\xe2', at + 1)) {
    const auto second = static_cast<unsigned char>(screen[at + 1]);
    if (second >= 0xA0 && second <= 0xA3) ++cells;
  }
  return cells;
}

TEST(ExtrasEndToEnd, TheCirclesGrowThenWaitIdleAndEscLandsOnTheFirstMenu) {
  KB_SKIP_WITHOUT_TMUX();
  // No graphics setting: the demo asks the terminal, and tmux, built
  // without sixels, answers without them, so the picture is braille.
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toFirstMenu());
  tmux.text("a");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("You have to press ESC to continue!!"));
  tmux.keys("Space");

  int first = 0;
  for (int i = 0; i < 100 && first == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first = brailleCells(tmux.screen());
  }
  ASSERT_GT(first, 0) << tmux.screen();
  // About two seconds of passes fill the screen; then nothing changes.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const int full = brailleCells(tmux.screen());
  EXPECT_GT(full, first);
  EXPECT_GT(full, 1500);

  const std::string pid = tmux.pid();
  const long before = cpuTicks(pid);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long after = cpuTicks(pid);
  ASSERT_GE(after, 0) << "the game is no longer running";
  EXPECT_LE(after - before, 5);
  EXPECT_EQ(brailleCells(tmux.screen()), full);

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor("Well:)"));
  EXPECT_NE(tmux.line(3).find("KNUCKLEBOONDOCK"), std::string::npos);
  EXPECT_EQ(brailleCells(tmux.screen()), 0) << tmux.screen();
}

TEST(ExtrasEndToEnd, ABadGraphicsSettingStopsTheProgramAtStart) {
  const Result result = shell("KNUCKLEBOONDOCK_GRAPHICS=braille " + binary + " 2>&1 </dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("KNUCKLEBOONDOCK_GRAPHICS"), std::string::npos);
}

}  // namespace
