// The idle limit through the console: one timed wait to the warning and one to
// the end, input that starts the count again, and no timer without a limit.
#include "console/terminal/idle_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/console.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::FixedClock;

struct IdleLimitTest : ::testing::Test {
  IdleLimitTest() {
    terminal.keepTime(clock);
    terminal.onRead = [this] { ++reads; };
  }
  std::size_t warnings() const {
    std::size_t count = 0;
    const std::string& written = terminal.written();
    for (auto at = written.find(Console::idleWarning); at != std::string::npos;
         at = written.find(Console::idleWarning, at + 1))
      ++count;
    return count;
  }
  FakeTerminal terminal;
  FixedClock clock;
  Console console{terminal, clock};
  int reads = 0;
};

TEST_F(IdleLimitTest, AWaitWarnsAMinuteAheadOnTheBottomRowThenEndsTheGame) {
  console.setIdleLimit(5min);
  terminal.pause();
  terminal.pause();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  // Two reads: one that waited the four minutes to the warning, one the last.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(clock.sinceStart, 5min);
  EXPECT_EQ(warnings(), 1u);
  // Drawn on row 25 with the cursor and colour saved around it.
  const std::string& written = terminal.written();
  const auto warning = written.find(Console::idleWarning);
  EXPECT_NE(written.rfind("\x1b" "7\x1b[25;1H", warning), std::string::npos);
  EXPECT_NE(written.find("\x1b[K\x1b" "8", warning), std::string::npos);
}

TEST(IdleLimitWithoutBce, TheWarningsRowIsPrintedOverWithBlanksRatherThanErased) {
  FakeTerminal terminal(Charset::utf8, TerminalSize{80, 25}, testing::capabilitiesWith(BackgroundErase::terminalDefault));
  FixedClock clock;
  terminal.keepTime(clock);
  Console console(terminal, clock);
  console.setIdleLimit(5min);
  terminal.pause();
  terminal.pause();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  const std::string& written = terminal.written();
  const std::string blanks(80 - Console::idleWarning.size(), ' ');
  EXPECT_NE(written.find(std::string(Console::idleWarning) + blanks + "\x1b" "8"), std::string::npos);
  EXPECT_EQ(written.find("\x1b[K"), std::string::npos);
}

TEST_F(IdleLimitTest, InputStartsTheCountAgainAndTakesTheWarningAway) {
  console.setIdleLimit(5min);
  terminal.pause();  // the warning, at 4 minutes
  terminal.type("x");
  terminal.pause();  // the warning again, 4 minutes after the key
  terminal.pause();
  EXPECT_EQ(console.waitKey(), Key::character('x'));
  EXPECT_EQ(clock.sinceStart, 4min);
  const std::size_t afterWarning = terminal.written().size();
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  EXPECT_EQ(clock.sinceStart, 9min);
  EXPECT_EQ(warnings(), 2u);
  // The key's frame paints the terminal afresh, which clears row 25.
  EXPECT_NE(terminal.written().find("\x1b[2J", afterWarning), std::string::npos);
}

TEST_F(IdleLimitTest, WithoutALimitAWaitHasNoTimer) {
  terminal.pause();
  terminal.type("x");
  EXPECT_EQ(console.waitKey(), Key::character('x'));
  // The read waited for ever, so the pause moved no time on.
  EXPECT_EQ(clock.sinceStart, 0ms);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(IdleLimitTest, PollingCountsTooAndTheEndAlwaysComesAMinuteAfterTheWarning) {
  console.setIdleLimit(2min);
  const auto pollAt = [&](std::chrono::milliseconds time) {
    clock.sinceStart = time;
    terminal.pause();
    return console.pollKey();
  };
  EXPECT_TRUE(pollAt(59s).empty());
  EXPECT_EQ(warnings(), 0u);
  // Stopped for far longer than the limit: the warning first, all the same.
  EXPECT_TRUE(pollAt(10min).empty());
  EXPECT_EQ(warnings(), 1u);
  EXPECT_TRUE(pollAt(10min + 59s).empty());
  EXPECT_THROW(pollAt(11min), ProgramEnd);
  EXPECT_EQ(warnings(), 1u);
}

}  // namespace
}  // namespace kb
