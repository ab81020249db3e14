// The same frames drawn by ncurses, for the byte benchmarks to compare with:
// each cell added in its colour, one refresh a frame. Built into the
// benchmarks alone (tests/ncurses_replay.cpp), which link ncurses.
#pragma once

#include <cstddef>
#include <vector>

#include "console/screen/screen_model.h"

namespace kb::testing {

// The bytes ncurses sends for each frame in turn, on an 80x25 terminal of
// the named terminfo entry, in UTF-8; the first frame's include the set-up.
std::vector<std::size_t> ncursesFrameBytes(const char* terminalName, const std::vector<ScreenModel>& frames);

}  // namespace kb::testing
