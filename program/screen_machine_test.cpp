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
  session.line("");                                                 // the title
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

// Keys typed while the too-small message hides the game act on nothing: once
// the terminal is large again the game is where it was, as if they had never
// been typed.
TEST(TooSmallTerminal, KeysTypedAtTheMessageChangeNothingOnceItIsLargeAgain) {
  struct Case {
    const char* what;
    std::string before;  // typed while the game shows
    TerminalSize small;
    std::string unseen;  // typed at the message
  };
  const Case cases[] = {
      {"Enter at the title", "", {60, 20}, "\r"},
      {"the instructions asked for at the first menu", "\r", {70, 25}, "i\r"},
      {"yes to the quit prompt", "\rq\r", {80, 23}, "y\r"},
      {"a cursor key, Esc and Alt digits in a line",
       "\r",
       {79, 24},
       "\x1b[A\x1b\x1b"
       "2\x1b"
       "3\x1b"
       "4x"},
      {"the graphics demo's notice, then Esc", "\ra\r", {59, 17}, " \x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto play = [&](testing::Session& session, bool typeUnseen) {
      session.settings.graphics = GraphicsForm::text;
      session.type(c.before);
      session.terminal.resize(c.small);
      // A pause lets a lone Esc or an Alt code end as it would at the keyboard.
      if (typeUnseen) session.type(c.unseen).pause();
      session.terminal.resize(TerminalSize{80, 25});
      session.runUntil(Screen::titleScreen, Screen::titleScreen);
    };
    testing::Session seen;
    play(seen, false);
    testing::Session unseen;
    play(unseen, true);
    EXPECT_TRUE(unseen.ranDry);
    EXPECT_FALSE(unseen.ended);
    EXPECT_EQ(unseen.last, seen.last);
    EXPECT_EQ(unseen.rows(), seen.rows());
    EXPECT_EQ(unseen.console.screen().cursorRow(), seen.console.screen().cursorRow());
    EXPECT_EQ(unseen.console.screen().cursorColumn(), seen.console.screen().cursorColumn());
    EXPECT_EQ(unseen.state, seen.state);
    EXPECT_EQ(unseen.graphics.inGraphicsMode(), seen.graphics.inGraphicsMode());
  }
}

// Ctrl-C and a hang-up end the game behind the message as anywhere, and a
// dropped key still counts as a caller who is there.
TEST(TooSmallTerminal, CtrlCAndAHangUpStillEndTheGameAndADroppedKeyRestartsTheIdleCount) {
  for (const std::string ending : {"ctrl-c", "hang-up"}) {
    SCOPED_TRACE(ending);
    testing::Session session;
    session.line("");
    session.terminal.resize(TerminalSize{60, 20});
    if (ending == "ctrl-c") {
      session.type("\x03");
    } else {
      session.hangUp();
    }
    session.runUntil(Screen::titleScreen, Screen::titleScreen);
    EXPECT_TRUE(session.ended);
    EXPECT_FALSE(session.ranDry);
  }
  testing::Session session;
  session.console.setIdleLimit(3min);
  session.terminal.resize(TerminalSize{60, 20});
  session.pause();    // the warning, at 2 minutes
  session.type("x");  // dropped, but the caller is there
  session.pause().pause();
  session.runUntil(Screen::titleScreen, Screen::titleScreen);
  EXPECT_TRUE(session.ended);
  EXPECT_EQ(session.clock.sinceStart, 5min);
  EXPECT_EQ(session.last, std::nullopt);
}

}  // namespace
}  // namespace kb
