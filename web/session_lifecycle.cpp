// The moves of a game session from stage to stage, and the reason its page
// is given when its game is over.
#include "web/session_lifecycle.h"

namespace kb::web {

SessionStage after(SessionStage stage, SessionEvent event) {
  using Stage = SessionStage;
  using Event = SessionEvent;
  if (event == Event::drop) return Stage::left;
  switch (stage) {
    case Stage::arriving:
      switch (event) {
        case Event::queue: return Stage::queued;
        case Event::admit: return Stage::starting;
        case Event::refuse: return Stage::refused;
        case Event::loseBrowser: return Stage::left;
        default: return stage;
      }
    case Stage::refused: return event == Event::loseBrowser ? Stage::left : stage;
    case Stage::queued:
      switch (event) {
        case Event::admit: return Stage::starting;
        case Event::leaveQueue: return Stage::over;
        case Event::loseBrowser: return Stage::left;
        default: return stage;
      }
    case Stage::starting:
      switch (event) {
        case Event::start: return Stage::playing;
        case Event::failToStart: return Stage::over;
        default: return stage;
      }
    case Stage::playing:
      switch (event) {
        case Event::endOutput: return Stage::outputEnded;
        case Event::reap: return Stage::reaped;
        case Event::loseBrowser: return Stage::hangingUp;
        default: return stage;
      }
    case Stage::outputEnded:
      switch (event) {
        case Event::reap: return Stage::over;
        case Event::loseBrowser: return Stage::hangingUp;
        default: return stage;
      }
    case Stage::reaped:
      switch (event) {
        case Event::endOutput: return Stage::over;
        case Event::loseBrowser: return Stage::left;
        default: return stage;
      }
    case Stage::over: return event == Event::loseBrowser ? Stage::left : stage;
    case Stage::hangingUp: return event == Event::reap ? Stage::left : stage;
    case Stage::left: return stage;
  }
  return stage;
}

std::string_view endReason(GameEnd end, std::chrono::steady_clock::duration sinceLastKey,
                           std::optional<std::chrono::minutes> idleLimit) {
  if (end.kind != GameEnd::Kind::exited || end.code != 0) return "error";
  // The game counts from when it read the key, a moment after the bridge
  // passed it on; a second's slack covers that.
  if (idleLimit && sinceLastKey + std::chrono::seconds(1) >= *idleLimit) return "idle";
  return "game";
}

bool SessionLifecycle::on(SessionEvent event) {
  const SessionStage next = after(stage_, event);
  if (next == stage_) return false;
  stage_ = next;
  return true;
}

bool SessionLifecycle::reap(GameEnd end) {
  if (!gameRuns()) return false;
  end_ = end;
  return on(SessionEvent::reap);
}

bool SessionLifecycle::countsForCaller() const {
  switch (stage_) {
    case SessionStage::arriving:
    case SessionStage::refused:
    case SessionStage::left: return false;
    default: return true;
  }
}

bool SessionLifecycle::holdsSlot() const {
  switch (stage_) {
    case SessionStage::starting:
    case SessionStage::playing:
    case SessionStage::outputEnded:
    case SessionStage::hangingUp: return true;
    default: return false;
  }
}

bool SessionLifecycle::gameRuns() const {
  switch (stage_) {
    case SessionStage::playing:
    case SessionStage::outputEnded:
    case SessionStage::hangingUp: return true;
    default: return false;
  }
}

bool SessionLifecycle::endEarly(std::string_view reason) {
  if (!gameRuns() || !earlyEnd_.empty()) return false;
  earlyEnd_ = reason;
  return true;
}

std::string_view SessionLifecycle::goodbye(std::chrono::steady_clock::duration sinceLastKey,
                                           std::optional<std::chrono::minutes> idleLimit) const {
  if (!earlyEnd_.empty() && end_.kind == GameEnd::Kind::exited && end_.code == 0) return earlyEnd_;
  return endReason(end_, sinceLastKey, idleLimit);
}

}  // namespace kb::web
