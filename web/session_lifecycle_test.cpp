// A game session's stages as a value: where each event takes it, that what
// it holds is taken and given back once whatever the order of the game's
// end, its output's end and the browser's going, and the reason its page is
// told at the end.
#include "web/session_lifecycle.h"

#include <signal.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kb::web::GameEnd;
using kb::web::SessionEvent;
using kb::web::SessionLifecycle;
using kb::web::SessionStage;

const char* nameOf(SessionStage stage) {
  switch (stage) {
    case SessionStage::arriving: return "arriving";
    case SessionStage::refused: return "refused";
    case SessionStage::queued: return "queued";
    case SessionStage::starting: return "starting";
    case SessionStage::playing: return "playing";
    case SessionStage::outputEnded: return "outputEnded";
    case SessionStage::reaped: return "reaped";
    case SessionStage::over: return "over";
    case SessionStage::hangingUp: return "hangingUp";
    case SessionStage::left: return "left";
  }
  return "?";
}

const char* nameOf(SessionEvent event) {
  switch (event) {
    case SessionEvent::queue: return "queue";
    case SessionEvent::admit: return "admit";
    case SessionEvent::refuse: return "refuse";
    case SessionEvent::leaveQueue: return "leaveQueue";
    case SessionEvent::start: return "start";
    case SessionEvent::failToStart: return "failToStart";
    case SessionEvent::endOutput: return "endOutput";
    case SessionEvent::reap: return "reap";
    case SessionEvent::loseBrowser: return "loseBrowser";
    case SessionEvent::drop: return "drop";
  }
  return "?";
}

TEST(SessionStage, EachEventMovesASessionOnlyWhereItHasAMove) {
  using Stage = SessionStage;
  using Event = SessionEvent;
  struct Case {
    Stage from;
    Event event;
    Stage to;
  };
  const Case cases[] = {
      {Stage::arriving, Event::queue, Stage::queued},
      {Stage::arriving, Event::admit, Stage::starting},
      {Stage::arriving, Event::refuse, Stage::refused},
      {Stage::arriving, Event::loseBrowser, Stage::left},
      {Stage::arriving, Event::reap, Stage::arriving},
      {Stage::refused, Event::loseBrowser, Stage::left},
      // A refused page is never let in.
      {Stage::refused, Event::admit, Stage::refused},
      {Stage::queued, Event::admit, Stage::starting},
      {Stage::queued, Event::leaveQueue, Stage::over},
      {Stage::queued, Event::loseBrowser, Stage::left},
      {Stage::queued, Event::queue, Stage::queued},
      {Stage::starting, Event::start, Stage::playing},
      {Stage::starting, Event::failToStart, Stage::over},
      // A game that has not started cannot end.
      {Stage::starting, Event::reap, Stage::starting},
      {Stage::starting, Event::endOutput, Stage::starting},
      {Stage::playing, Event::endOutput, Stage::outputEnded},
      {Stage::playing, Event::reap, Stage::reaped},
      {Stage::playing, Event::loseBrowser, Stage::hangingUp},
      {Stage::playing, Event::admit, Stage::playing},
      {Stage::outputEnded, Event::reap, Stage::over},
      {Stage::outputEnded, Event::loseBrowser, Stage::hangingUp},
      {Stage::outputEnded, Event::endOutput, Stage::outputEnded},
      {Stage::reaped, Event::endOutput, Stage::over},
      {Stage::reaped, Event::loseBrowser, Stage::left},
      {Stage::reaped, Event::reap, Stage::reaped},
      {Stage::over, Event::loseBrowser, Stage::left},
      {Stage::over, Event::reap, Stage::over},
      {Stage::over, Event::admit, Stage::over},
      {Stage::hangingUp, Event::reap, Stage::left},
      {Stage::hangingUp, Event::endOutput, Stage::hangingUp},
      {Stage::hangingUp, Event::loseBrowser, Stage::hangingUp},
      {Stage::left, Event::queue, Stage::left},
      {Stage::left, Event::admit, Stage::left},
      {Stage::left, Event::loseBrowser, Stage::left},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(nameOf(kb::web::after(test.from, test.event)), nameOf(test.to))
        << nameOf(test.from) << " on " << nameOf(test.event);
  }
  // However it got where it is, a session destroyed holds nothing.
  for (const Case& test : cases) {
    EXPECT_EQ(kb::web::after(test.from, Event::drop), Stage::left) << nameOf(test.from);
  }
}

// What a session holds, counted as the bridge counts it: each count goes up
// when the session reaches a stage that holds it and down when it leaves it.
struct Holdings {
  int callerCounts = 0;
  int waiting = 0;
  int slots = 0;
  int slotsGivenBack = 0;
  int callerReleases = 0;

  void follow(const SessionLifecycle& before, const SessionLifecycle& after) {
    callerCounts += after.countsForCaller() - before.countsForCaller();
    waiting += after.waiting() - before.waiting();
    slots += after.holdsSlot() - before.holdsSlot();
    slotsGivenBack += before.holdsSlot() && !after.holdsSlot();
    callerReleases += before.countsForCaller() && !after.countsForCaller();
  }
};

TEST(SessionLifecycle, WhatASessionHoldsIsGivenBackOnceInEveryOrderOfEnding) {
  using Event = SessionEvent;
  struct Case {
    const char* path;
    std::vector<Event> events;
    SessionStage stage;
    // Held at the end of the path, before the session is dropped.
    bool countsForCaller;
    bool holdsSlot;
    int slotsGivenBack;
  };
  const GameEnd exited{GameEnd::Kind::exited, 0};
  const Case cases[] = {
      {"game and output end, then the browser goes",
       {Event::admit, Event::start, Event::endOutput, Event::reap, Event::loseBrowser},
       SessionStage::left,
       false,
       false,
       1},
      {"the game is reaped before its output ends",
       {Event::admit, Event::start, Event::reap, Event::endOutput},
       SessionStage::over,
       true,
       false,
       1},
      {"reaped twice: the second reap finds nothing to give back",
       {Event::admit, Event::start, Event::reap, Event::reap, Event::endOutput, Event::reap},
       SessionStage::over,
       true,
       false,
       1},
      {"the browser goes while the game runs, which is hung up and reaped",
       {Event::admit, Event::start, Event::loseBrowser, Event::reap},
       SessionStage::left,
       false,
       false,
       1},
      {"the browser goes after the output, before the reap",
       {Event::admit, Event::start, Event::endOutput, Event::loseBrowser, Event::endOutput, Event::reap},
       SessionStage::left,
       false,
       false,
       1},
      {"the game cannot start: no reap follows and the slot is back at once",
       {Event::admit, Event::failToStart, Event::reap, Event::endOutput},
       SessionStage::over,
       true,
       false,
       1},
      {"waits, is let in and plays", {Event::queue, Event::admit, Event::start}, SessionStage::playing, true, true, 0},
      {"waits and leaves the queue, its caller counted until the browser goes",
       {Event::queue, Event::leaveQueue, Event::admit},
       SessionStage::over,
       true,
       false,
       0},
      {"refused, then gone: it never counted",
       {Event::refuse, Event::loseBrowser},
       SessionStage::left,
       false,
       false,
       0},
      {"gone during the handshake", {Event::loseBrowser, Event::queue}, SessionStage::left, false, false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    SessionLifecycle lifecycle;
    Holdings held;
    for (const Event event : test.events) {
      const SessionLifecycle before = lifecycle;
      const bool moved = event == Event::reap ? lifecycle.reap(exited) : lifecycle.on(event);
      EXPECT_EQ(moved, lifecycle.stage() != before.stage()) << nameOf(event);
      held.follow(before, lifecycle);
      // A count never goes below nothing nor above one.
      EXPECT_GE(held.callerCounts, 0);
      EXPECT_LE(held.callerCounts, 1);
      EXPECT_GE(held.slots, 0);
      EXPECT_LE(held.slots, 1);
      EXPECT_GE(held.waiting, 0);
      EXPECT_LE(held.waiting, 1);
    }
    EXPECT_EQ(nameOf(lifecycle.stage()), nameOf(test.stage));
    EXPECT_EQ(held.callerCounts, test.countsForCaller ? 1 : 0);
    EXPECT_EQ(held.slots, test.holdsSlot ? 1 : 0);
    EXPECT_EQ(held.slotsGivenBack, test.slotsGivenBack);
    // Dropped, it gives back whatever it still held, and nothing twice.
    const SessionLifecycle before = lifecycle;
    lifecycle.on(Event::drop);
    held.follow(before, lifecycle);
    EXPECT_EQ(held.callerCounts, 0);
    EXPECT_EQ(held.slots, 0);
    EXPECT_EQ(held.waiting, 0);
    EXPECT_LE(held.slotsGivenBack, 1);
    EXPECT_LE(held.callerReleases, 1);
  }
}

TEST(SessionLifecycle, KeysReachOnlyARunningGameWhoseOutputStillComes) {
  SessionLifecycle lifecycle;
  EXPECT_FALSE(lifecycle.takesKeys());
  lifecycle.on(SessionEvent::queue);
  EXPECT_FALSE(lifecycle.takesKeys());
  lifecycle.on(SessionEvent::admit);
  EXPECT_FALSE(lifecycle.takesKeys());
  lifecycle.on(SessionEvent::start);
  EXPECT_TRUE(lifecycle.takesKeys());
  EXPECT_TRUE(lifecycle.gameRuns());
  lifecycle.on(SessionEvent::endOutput);
  EXPECT_FALSE(lifecycle.takesKeys());
  EXPECT_TRUE(lifecycle.gameRuns());
  lifecycle.reap({GameEnd::Kind::exited, 0});
  EXPECT_FALSE(lifecycle.gameRuns());
}

TEST(EndReason, TellsTheIdleEndFromTheGamesOwnAndFailures) {
  using kb::web::GameEnd;
  using std::chrono::minutes;
  using std::chrono::seconds;
  struct Case {
    GameEnd end;
    std::chrono::steady_clock::duration sinceLastKey;
    std::optional<minutes> idleLimit;
    std::string_view reason;
  };
  const Case cases[] = {
      {{GameEnd::Kind::exited, 0}, seconds(3), minutes(15), "game"},
      {{GameEnd::Kind::exited, 0}, minutes(15), minutes(15), "idle"},
      {{GameEnd::Kind::exited, 0}, minutes(15) - std::chrono::milliseconds(300), minutes(15), "idle"},
      {{GameEnd::Kind::exited, 0}, minutes(14), minutes(15), "game"},
      {{GameEnd::Kind::exited, 0}, minutes(600), std::nullopt, "game"},
      {{GameEnd::Kind::exited, 1}, seconds(1), minutes(15), "error"},
      {{GameEnd::Kind::killed, SIGSEGV}, minutes(15), minutes(15), "error"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(kb::web::endReason(test.end, test.sinceLastKey, test.idleLimit), test.reason)
        << std::chrono::duration_cast<std::chrono::milliseconds>(test.sinceLastKey).count() << " ms";
  }
}

TEST(SessionLifecycle, TheFirstReasonToEndEarlyIsTheOneToldUnlessTheGameFailed) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  struct Case {
    const char* path;
    // Reasons given while the game runs, and whether each was chosen.
    std::vector<std::pair<std::string_view, bool>> early;
    GameEnd end;
    std::chrono::steady_clock::duration sinceLastKey;
    std::string_view goodbye;
  };
  const Case cases[] = {
      {"no early end, a quit", {}, {GameEnd::Kind::exited, 0}, seconds(3), "game"},
      {"no early end, idle", {}, {GameEnd::Kind::exited, 0}, minutes(15), "idle"},
      {"unplayed", {{"unplayed", true}}, {GameEnd::Kind::exited, 0}, minutes(2), "unplayed"},
      {"unplayed, then asked to share",
       {{"unplayed", true}, {"shared", false}},
       {GameEnd::Kind::exited, 0},
       minutes(2),
       "unplayed"},
      {"shared, then unplayed",
       {{"shared", true}, {"unplayed", false}},
       {GameEnd::Kind::exited, 0},
       seconds(5),
       "shared"},
      // A game that fails as it is hung up is told as a failure.
      {"shared, but the game failed", {{"shared", true}}, {GameEnd::Kind::exited, 1}, seconds(5), "error"},
      {"shared, but the game was killed", {{"shared", true}}, {GameEnd::Kind::killed, SIGKILL}, seconds(5), "error"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    SessionLifecycle lifecycle;
    // Before its game runs a session cannot be ended early.
    EXPECT_FALSE(lifecycle.endEarly("unplayed"));
    lifecycle.on(SessionEvent::admit);
    EXPECT_FALSE(lifecycle.endEarly("unplayed"));
    lifecycle.on(SessionEvent::start);
    for (const auto& [reason, chosen] : test.early) EXPECT_EQ(lifecycle.endEarly(reason), chosen) << reason;
    lifecycle.on(SessionEvent::endOutput);
    ASSERT_TRUE(lifecycle.reap(test.end));
    // Once the game is reaped, nothing is chosen any more.
    EXPECT_FALSE(lifecycle.endEarly("shared"));
    EXPECT_EQ(lifecycle.stage(), SessionStage::over);
    EXPECT_EQ(lifecycle.goodbye(test.sinceLastKey, minutes(15)), test.goodbye);
  }
}

}  // namespace
