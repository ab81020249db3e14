// What the game's own screens cost on the wire: the bytes the renderer sends
// for each, and for a whole session, against the fewest bytes that can draw
// them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/harness/drawing_bound.h"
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
                                  BackgroundErase erase = BackgroundErase::currentColour) {
  testing::DrawingBound bound(charset, erase);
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
void BM_RealScreenBytes(benchmark::State& state, RealScreen screen, Charset charset,
                        BackgroundErase erase = BackgroundErase::currentColour) {
  std::vector<Frame> frames;
  for (auto _ : state) {
    frames = playFrames(charset, newCharacterKeys, erase);
    benchmark::DoNotOptimize(frames.data());
  }
  const auto index = static_cast<std::size_t>(screen);
  if (frames.size() <= index || !shows(frames[index].screen, expectedText(screen))) {
    state.SkipWithError("the keys no longer lead to the screen");
    return;
  }
  report(state, frames[index].bytes.size(), boundsOf(charset, frames, erase)[index]);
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
BENCHMARK_CAPTURE(BM_RealScreenBytes, title_utf8_no_bce, RealScreen::title, Charset::utf8,
                  BackgroundErase::terminalDefault);
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_utf8_no_bce, RealScreen::firstMenu, Charset::utf8,
                  BackgroundErase::terminalDefault);
BENCHMARK_CAPTURE(BM_RealScreenBytes, first_menu_cp437_no_bce, RealScreen::firstMenu, Charset::cp437,
                  BackgroundErase::terminalDefault);

void BM_SessionBytes(benchmark::State& state, Charset charset, BackgroundErase erase = BackgroundErase::currentColour) {
  std::vector<Frame> frames;
  for (auto _ : state) {
    frames = playFrames(charset, sessionKeys, erase);
    benchmark::DoNotOptimize(frames.data());
  }
  std::size_t bytes = 0;
  std::size_t bound = 0;
  for (const Frame& frame : frames) bytes += frame.bytes.size();
  for (std::size_t frameBound : boundsOf(charset, frames, erase)) bound += frameBound;
  state.counters["frames"] = static_cast<double>(frames.size());
  report(state, bytes, bound);
}
BENCHMARK_CAPTURE(BM_SessionBytes, utf8, Charset::utf8);
BENCHMARK_CAPTURE(BM_SessionBytes, cp437, Charset::cp437);
BENCHMARK_CAPTURE(BM_SessionBytes, utf8_no_bce, Charset::utf8, BackgroundErase::terminalDefault);
BENCHMARK_CAPTURE(BM_SessionBytes, cp437_no_bce, Charset::cp437, BackgroundErase::terminalDefault);

}  // namespace
}  // namespace kb
