// The idle limit's arithmetic, kept apart from any clock or terminal so it
// can be checked at any moment of a wait.
#include "console/terminal/idle_limit.h"

#include <algorithm>

namespace kb {

IdleLimit::IdleLimit(std::chrono::minutes limit, Milliseconds now) : limit_(limit), lastInput_(now) {}

void IdleLimit::inputAt(Milliseconds now) {
  lastInput_ = now;
  warned_ = false;
}

std::optional<IdleLimit::Milliseconds> IdleLimit::shorten(std::optional<Milliseconds> wait, Milliseconds now) const {
  if (!limit_) return wait;
  const Milliseconds next = warned_ ? warnedAt_ + warningAhead : lastInput_ + *limit_ - warningAhead;
  const Milliseconds left = std::max(next - now, Milliseconds{0});
  return wait ? std::min(*wait, left) : left;
}

IdleLimit::Due IdleLimit::due(Milliseconds now) {
  if (!limit_) return Due::nothing;
  // The end comes a full minute after the warning even when the wait ran
  // long (the process was stopped, the machine slept), so no caller is
  // dropped without having had the warning in front of them.
  if (warned_) return now >= warnedAt_ + warningAhead ? Due::end : Due::nothing;
  if (now - lastInput_ < *limit_ - warningAhead) return Due::nothing;
  warned_ = true;
  warnedAt_ = now;
  return Due::warning;
}

}  // namespace kb
