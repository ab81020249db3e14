// Where one browser's game session is, from its arrival to its leaving, as
// one value. What the session holds of the bridge (a place in the queue, a
// game slot, a count under its caller's cap) follows from where it is, and
// each is taken and given back exactly once, on the move that takes or
// gives it.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "web/game_process.h"

namespace kb::web {

enum class SessionStage {
  // The WebSocket handshake and the caps' check: it holds nothing yet.
  arriving,
  // A cap said no: it holds nothing but its socket until the close.
  refused,
  // Waiting in the queue: it counts for its caller and among the waiting.
  queued,
  // It holds a game slot and its game is being started.
  starting,
  // Its game runs and the game's output comes.
  playing,
  // Its game's output has ended; the game's end is still to be seen.
  outputEnded,
  // Its game has ended and been reaped; the game's output is still to end.
  reaped,
  // No game runs for it: its game is over, could not start, or it left the
  // queue. It counts for its caller until the browser is gone.
  over,
  // The browser is gone; its game, hung up, is still to be reaped.
  hangingUp,
  // The browser is gone, and so is any game: it holds nothing.
  left,
};

enum class SessionEvent {
  // Every game is in use: it joins the queue.
  queue,
  // A slot is free for it, at once or after its wait.
  admit,
  // A cap is full.
  refuse,
  // It leaves the queue without a game.
  leaveQueue,
  // Its game has started, or could not.
  start,
  failToStart,
  // The game's output has ended, and the game has ended and been reaped.
  endOutput,
  reap,
  // The browser is gone.
  loseBrowser,
  // The session itself is destroyed, wherever it was.
  drop,
};

// Where `event` takes a session at `stage`; an event that has no move there
// leaves it where it is.
SessionStage after(SessionStage stage, SessionEvent event);

// The "ended" reason for a game that ended by itself: "idle" when it exited
// normally with no key for its whole idle limit, "game" for any other normal
// exit, "error" for a failure or a signal.
std::string_view endReason(GameEnd end, std::chrono::steady_clock::duration sinceLastKey,
                           std::optional<std::chrono::minutes> idleLimit);

class SessionLifecycle {
 public:
  SessionStage stage() const { return stage_; }
  // Moves on `event`; whether the session moved.
  bool on(SessionEvent event);
  // Moves on the game's end, which is kept for the goodbye.
  bool reap(GameEnd end);

  // A game or a place in the queue, under its caller's cap.
  bool countsForCaller() const;
  bool waiting() const { return stage_ == SessionStage::queued; }
  bool holdsSlot() const;
  // Its game has started and has not yet been reaped.
  bool gameRuns() const;
  // Keys reach the game only while its output still comes.
  bool takesKeys() const { return stage_ == SessionStage::playing; }

  // Chooses to end the game early, for `reason`: only while it runs, and
  // only the first reason given. Whether this one was chosen.
  bool endEarly(std::string_view reason);
  // What the page is told once its game is over: a game hung up on purpose
  // ends with its status as a hang-up leaves it, and the page is told why it
  // was hung up instead; otherwise endReason.
  std::string_view goodbye(std::chrono::steady_clock::duration sinceLastKey,
                           std::optional<std::chrono::minutes> idleLimit) const;

 private:
  SessionStage stage_ = SessionStage::arriving;
  // How its game ended, once it has been reaped.
  GameEnd end_;
  // The reason it was ended early; empty while it was not.
  std::string_view earlyEnd_;
};

}  // namespace kb::web
