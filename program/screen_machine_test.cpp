// The dispatch loop: screens hand over by returning the next one, so a game
// of any length runs at the same stack depth.
#include "program/screen_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/screen_helpers.h"

#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;
using namespace std::chrono_literals;

TEST(ScreenMachine, ThousandsOfMenuRoundTripsKeepTheStackFlat) {
  constexpr int roundTrips = 5000;
  constexpr std::size_t earlyReads = 10;

  Session session;
  session.line("");  // the title
  for (int trip = 0; trip < roundTrips; ++trip) session.line("x");  // unrecognised: back to the hub
  session.hangUp();

  // The stack grows downwards: the deepest frame has the lowest address.
  std::uintptr_t deepestEarly = std::numeric_limits<std::uintptr_t>::max();
  std::uintptr_t deepest = deepestEarly;
  std::size_t reads = 0;
  session.terminal.onRead = [&] {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    deepest = std::min(deepest, frame);
    if (++reads <= earlyReads) deepestEarly = deepest;
  };

  runGame(session.context);

  EXPECT_TRUE(session.terminal.scriptDone());
  // The title and one clear of the hub per trip: the loop really ran them all.
  EXPECT_GE(session.console.screen().clearCount(), static_cast<std::uint64_t>(roundTrips));
  EXPECT_GT(reads, static_cast<std::size_t>(roundTrips));
  EXPECT_EQ(deepest, deepestEarly);
}

TEST(ScreenMachine, RunGameEndsQuietlyWhenTheProgramEnds) {
  Session session;
  session.line("").line("q").line("y");
  runGame(session.context);
  EXPECT_TRUE(session.terminal.scriptDone());
  EXPECT_EQ(session.row(1), "Are you sure (Y/N)? y");
}

// Every screen the game names runs its own code: none is left to a
// placeholder that says it is still being built.
TEST(ScreenMachine, EveryScreenIsWiredToItsOwnCode) {
  for (Screen screen : allScreens) {
    Session session;
    session.startWithCharacter();
    session.line("x").anyKey().hangUp();
    session.run(screen);
    EXPECT_EQ(session.findRow(std::string(notAvailableNotice)), 0) << "screen " << static_cast<int>(screen);
  }
}

TEST(IdleLimitGame, AnIdleCallerEndsTheGameAsAHangUpDoesWithTheLineUntouched) {
  testing::Session session;
  session.console.setIdleLimit(3min);
  session.line("");   // the title
  session.type("q");  // a quit begun at the first menu, never finished
  session.pause().pause();
  session.runUntil(Screen::titleScreen, Screen::titleScreen);
  EXPECT_TRUE(session.ended);
  EXPECT_FALSE(session.ranDry);
  EXPECT_EQ(session.clock.sinceStart, 3min);
  EXPECT_EQ(session.row(ScreenModel::rows), "");
  EXPECT_NE(session.findRow("Well:)q"), 0);
}

}  // namespace
}  // namespace kb
