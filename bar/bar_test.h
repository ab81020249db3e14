// What the bar's tests share: a player standing in the bar, and the
// harness's table of a screen's answers.
#pragma once

#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb::testing {

// The start values and a male character, as after the title and creation.
inline GameState barGoer() { return character("m", "Bob"); }

}  // namespace kb::testing
