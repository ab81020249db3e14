// The idle limit: how long the console waits for a caller who has gone away
// before it warns, a minute ahead, and then ends the game.
#pragma once

#include <chrono>
#include <optional>

namespace kb {

class IdleLimit {
 public:
  using Milliseconds = std::chrono::milliseconds;
  enum class Due { nothing, warning, end };
  static constexpr std::chrono::minutes warningAhead{1};

  // No limit: nothing is ever due and no wait is shortened.
  IdleLimit() = default;
  // `limit` is at least warningAhead; idleness is counted from `now`.
  IdleLimit(std::chrono::minutes limit, Milliseconds now);

  // Input came at `now`: the count starts again.
  void inputAt(Milliseconds now);
  // `wait` (for ever when empty) cut short to end when the next step is due.
  std::optional<Milliseconds> shorten(std::optional<Milliseconds> wait, Milliseconds now) const;
  // The step due at `now`: the warning once per stretch of idleness, and the
  // end a minute after it.
  Due due(Milliseconds now);
  // The warning was given and no input has come since.
  bool warned() const { return warned_; }

 private:
  std::optional<Milliseconds> limit_;
  Milliseconds lastInput_{0};
  bool warned_ = false;
  Milliseconds warnedAt_{0};
};

}  // namespace kb
