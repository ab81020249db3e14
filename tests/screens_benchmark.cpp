// What the game's own screens cost on the wire: the bytes the renderer sends
// for each, and for a whole session, against the fewest bytes that can draw
// them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/harness/drawing_bound.h"
#include "tests/harness/ncurses_replay.h"
#include "tests/harness/screen_frames.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Frame;
using testing::newCharacterKeys;
using testing::playFrames;
using testing::sessionKeys;

// The bound of every frame, in order, since each starts from the last.
std::vector<std::size_t> boundsOf(Charset charset, const std::vector<Frame>& frames,
                                  TerminalCapabilities capabilities = {}) {
  testing::DrawingBound bound(charset, capabilities);
  std::vector<std::size_t> bounds;
  for (std::size_t i = 0; i < frames.size(); ++i)
    bounds.push_back(bound.frame(i == 0 ? nullptr : &frames[i - 1].screen, frames[i].screen));
  return bounds;
}

void report(benchmark::State& state, std::size_t bytes, std::size_t bound) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bound"] = static_cast<double>(bound);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound);
}

enum class RealScreen : std::size_t { title = 0, firstMenu = 1, story = 7, mainMenu = 8 };

// A text each screen shows, to check that the keys still lead there.
std::string expectedText(RealScreen screen) {
  switch (screen) {
    case RealScreen::title: return "(Press Return To Continue)";
    case RealScreen::firstMenu: return "║KNUCKLEBOONDOCK║";
    case RealScreen::story: return "<Press any key to Continue>";
    case RealScreen::mainMenu: return "║Knuckleboondock║";
  }
  return {};
}

bool shows(const ScreenModel& screen, const std::string& text) {
  for (int row = 1; row <= ScreenModel::textRows; ++row)
    if (screen.rowText(row).find(text) != std::string::npos) return true;
  return false;
}

// Times a play through the screens up to the main menu.
// What a terminal is taken to be: its erase, and whether it has REP.
TerminalCapabilities terminalWith(BackgroundErase erase, CharacterRepeat repeat = CharacterRepeat::absent) {
  TerminalCapabilities capabilities;
  capabilities.erase = erase;
  capabilities.repeat = repeat;
  return capabilities;
}
constexpr auto bce = BackgroundErase::currentColour;
constexpr auto noBce = BackgroundErase::terminalDefault;
constexpr auto rep = CharacterRepeat::present;

void BM_RealScreenBytes(benchmark::State& state, RealScreen screen, Charset charset,
                        TerminalCapabilities capabilities = {}) {
  std::vector<Frame> frames;
  for (auto _ : state) {
    frames = playFrames(charset, newCharacterKeys, capabilities);
    benchmark::DoNotOptimize(frames.data());
  }
  const auto index = static_cast<std::size_t>(screen);
  if (frames.size() <= index || !shows(frames[index].screen, expectedText(screen))) {
    state.SkipWithError("the keys no longer lead to the screen");
    return;
  }
  report(state, frames[index].bytes.size(), boundsOf(charset, frames, capabilities)[index]);
}
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_utf8, RealScreen::title, Charset::utf8);
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_cp437, RealScreen::title, Charset::cp437);
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_utf8, RealScreen::firstMenu, Charset::utf8);
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_cp437, RealScreen::firstMenu, Charset::cp437);
BENCHMARK_CAPTURE(BM_RealScreenBytes, story_utf8, RealScreen::story, Charset::utf8);
BENCHMARK_CAPTURE(BM_RealScreenBytes, story_cp437, RealScreen::story, Charset::cp437);
BENCHMARK_CAPTURE(BM_RealScreenBytes, main_menu_utf8, RealScreen::mainMenu, Charset::utf8);
BENCHMARK_CAPTURE(BM_RealScreenBytes, main_menu_cp437, RealScreen::mainMenu, Charset::cp437);
// On a terminal whose erase leaves its own background (GNU screen), where
// every cell is printed.
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_utf8_no_bce, RealScreen::title, Charset::utf8, terminalWith(noBce));
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_utf8_no_bce, RealScreen::firstMenu, Charset::utf8,
                  terminalWith(noBce));
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_cp437_no_bce, RealScreen::firstMenu, Charset::cp437,
                  terminalWith(noBce));
// Where terminfo lists REP (xterm's entries, the web front's xterm.js); a
// CP437 route never uses it, so its figures are those above.
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_utf8_rep, RealScreen::title, Charset::utf8, terminalWith(bce, rep));
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_utf8_rep, RealScreen::firstMenu, Charset::utf8,
                  terminalWith(bce, rep));
BENCHMARK_CAPTURE(BM_RealScreenBytes, story_utf8_rep, RealScreen::story, Charset::utf8, terminalWith(bce, rep));
BENCHMARK_CAPTURE(BM_RealScreenBytes, main_menu_utf8_rep, RealScreen::mainMenu, Charset::utf8, terminalWith(bce, rep));
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_utf8_no_bce_rep, RealScreen::title, Charset::utf8,
                  terminalWith(noBce, rep));
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_utf8_no_bce_rep, RealScreen::firstMenu, Charset::utf8,
                  terminalWith(noBce, rep));

void BM_SessionBytes(benchmark::State& state, Charset charset, TerminalCapabilities capabilities = {}) {
  std::vector<Frame> frames;
  for (auto _ : state) {
    frames = playFrames(charset, sessionKeys, capabilities);
    benchmark::DoNotOptimize(frames.data());
  }
  std::size_t bytes = 0;
  std::size_t bound = 0;
  for (const Frame& frame : frames) bytes += frame.bytes.size();
  for (std::size_t frameBound : boundsOf(charset, frames, capabilities)) bound += frameBound;
  state.counters["frames"] = static_cast<double>(frames.size());
  report(state, bytes, bound);
}
// ncurses on the same frames, as the benchmarks above see them: the first
// menu and the whole session, on an entry with bce and REP, one with bce
// only, and one with neither.
void BM_NcursesBytes(benchmark::State& state, const char* terminalName) {
  std::vector<ScreenModel> screens;
  for (const Frame& frame : playFrames(Charset::utf8, sessionKeys)) screens.push_back(frame.screen);
  std::vector<std::size_t> bytes;
  for (auto _ : state) {
    bytes = testing::ncursesFrameBytes(terminalName, screens);
    benchmark::DoNotOptimize(bytes.data());
  }
  std::vector<ScreenModel> toTheMenu;
  for (const Frame& frame : playFrames(Charset::utf8, newCharacterKeys)) toTheMenu.push_back(frame.screen);
  const std::vector<std::size_t> menu = testing::ncursesFrameBytes(terminalName, toTheMenu);
  std::size_t session = 0;
  for (std::size_t frame : bytes) session += frame;
  state.counters["first_menu"] = static_cast<double>(menu[static_cast<std::size_t>(RealScreen::firstMenu)]);
  state.counters["main_menu"] = static_cast<double>(menu[static_cast<std::size_t>(RealScreen::mainMenu)]);
  state.counters["session"] = static_cast<double>(session);
}
BENCHMARK_CAPTURE(BM_NcursesBytes, xterm_256color, "xterm-256color");
BENCHMARK_CAPTURE(BM_NcursesBytes, xterm_xfree86, "xterm-xfree86");
BENCHMARK_CAPTURE(BM_NcursesBytes, screen_256color, "screen-256color");

BENCHMARK_CAPTURE(BM_SessionBytes, utf8, Charset::utf8);
BENCHMARK_CAPTURE(BM_SessionBytes, cp437, Charset::cp437);
BENCHMARK_CAPTURE(BM_SessionBytes, utf8_no_bce, Charset::utf8, terminalWith(noBce));
BENCHMARK_CAPTURE(BM_SessionBytes, cp437_no_bce, Charset::cp437, terminalWith(noBce));
BENCHMARK_CAPTURE(BM_SessionBytes, utf8_rep, Charset::utf8, terminalWith(bce, rep));
BENCHMARK_CAPTURE(BM_SessionBytes, utf8_no_bce_rep, Charset::utf8, terminalWith(noBce, rep));

}  // namespace
}  // namespace kb
