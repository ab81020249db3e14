// What the graphics demo costs: bytes sent until nothing more can appear and
// per pass after that, in each form, and the time of a whole run; and what a
// circle wholly off the screen costs to draw.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input/key_decoder.h"
#include "console/screen/screen_model.h"
#include "core/game.h"
#include "extras/extras_screens.h"
#include "tests/harness/drawing_bound.h"
#include "tests/harness/recording_terminal.h"

namespace kb {
namespace {

// What one run of the demo sent: the bytes before each read for a key, and
// the screen the player then saw (its text, or the graphics screen).
struct DemoFrame {
  std::size_t bytes = 0;
  std::optional<ScreenModel> text;
  std::optional<GraphicsScreen> graphics;
};
struct DemoRun {
  std::size_t untilNothingMore = 0;
  std::size_t afterwards = 0;
  int timedPasses = 0;
  // Up to the first pass after which nothing more can appear.
  std::vector<DemoFrame> frames;
};

// One run of the demo: the notice's key, timed passes until the circles lie
// all round the screen, `extraPasses` keys after that, then Esc.
constexpr int extraPasses = 20;
enum class Frames { uncounted, kept };
DemoRun runDemo(GraphicsForm form, Charset charset, BackgroundErase erase, Frames keep) {
  testing::RecordingTerminal terminal(charset);
  if (erase == BackgroundErase::terminalDefault) terminal.script.eraseInDefaultColour();
  testing::FixedClock clock;
  Console console(terminal, clock);
  Settings settings;
  settings.charset = charset;
  settings.graphics = form;
  Game game(console, clock, settings);
  terminal.script.type(" ");
  for (int pass = 0; pass < 40; ++pass) terminal.script.pause();
  for (int pass = 0; pass < extraPasses; ++pass) terminal.script.type("x");
  terminal.script.type("\x1b");
  terminal.script.pause();
  DemoRun run;
  std::optional<std::size_t> atFirstUntimedPass;
  std::size_t atEsc = 0;
  std::size_t sent = 0;
  terminal.script.onRead = [&] {
    const auto& wait = terminal.waits.back();
    const std::size_t written = terminal.script.written().size();
    if (wait == std::chrono::milliseconds{100}) ++run.timedPasses;
    if (keep == Frames::kept && !atFirstUntimedPass && written != sent) {
      DemoFrame frame{written - sent, {}, {}};
      if (game.graphics.inGraphicsMode()) {
        frame.graphics = game.graphics.screen();
      } else {
        frame.text = console.screen();
      }
      run.frames.push_back(std::move(frame));
      sent = written;
    }
    // The notice's read is the first untimed one; the passes' come after.
    if (!wait && run.timedPasses > 0 && !atFirstUntimedPass) atFirstUntimedPass = written;
    if (wait == KeyDecoder::escapeWait) atEsc = written;
  };
  benchmark::DoNotOptimize(coolThingsDemo(game.context));
  run.untilNothingMore = atFirstUntimedPass.value_or(0);
  run.afterwards = atEsc - run.untilNothingMore;
  return run;
}

// The fewest bytes that can show the frames of a run in characters: the
// notice by the text screens' bound, the picture by its own.
std::size_t boundOf(const DemoRun& run, Charset charset, BackgroundErase erase) {
  testing::DrawingBound bound(charset, erase);
  std::size_t total = 0;
  const ScreenModel* text = nullptr;
  std::optional<std::vector<char32_t>> picture;
  for (const DemoFrame& frame : run.frames) {
    if (frame.text) {
      total += bound.frame(text, *frame.text);
      text = &*frame.text;
    } else {
      std::vector<char32_t> next = characterPicture(*frame.graphics, charset, ScreenModel::rows);
      total += bound.pictureFrame(picture ? &*picture : nullptr, next, ScreenModel::rows);
      picture = std::move(next);
    }
  }
  return total;
}

void BM_DemoBytes(benchmark::State& state, GraphicsForm form, Charset charset,
                  BackgroundErase erase = BackgroundErase::currentColour) {
  DemoRun run;
  for (auto _ : state) run = runDemo(form, charset, erase, Frames::uncounted);
  state.counters["bytes_until_nothing_more"] = static_cast<double>(run.untilNothingMore);
  state.counters["timed_passes"] = run.timedPasses;
  state.counters["bytes_per_pass_after"] = static_cast<double>(run.afterwards) / extraPasses;
  // Sixel images have no bound of this kind; the character pictures do.
  if (form == GraphicsForm::text) {
    const DemoRun counted = runDemo(form, charset, erase, Frames::kept);
    const std::size_t bound = boundOf(counted, charset, erase);
    state.counters["bound"] = static_cast<double>(bound);
    state.counters["ratio"] = static_cast<double>(counted.untilNothingMore) / static_cast<double>(bound);
  }
}
BENCHMARK_CAPTURE(BM_DemoBytes, sixel, GraphicsForm::sixel, Charset::utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoBytes, braille, GraphicsForm::text, Charset::utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoBytes, cp437_blocks, GraphicsForm::text, Charset::cp437)->Unit(benchmark::kMicrosecond);
// On a terminal whose erase leaves its own background, where every cell is
// printed.
BENCHMARK_CAPTURE(BM_DemoBytes, braille_no_bce, GraphicsForm::text, Charset::utf8, BackgroundErase::terminalDefault)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoBytes, cp437_blocks_no_bce, GraphicsForm::text, Charset::cp437,
                  BackgroundErase::terminalDefault)
    ->Unit(benchmark::kMicrosecond);

// The demo's circles once they lie all round the screen.
void BM_DrawCircleAllRoundTheScreen(benchmark::State& state) {
  GraphicsScreen screen;
  screen.setVerticalScale(verticalScale(GraphicsForm::text));
  float radius = 400;
  for (auto _ : state) {
    screen.drawCircle(320, 100, radius);
    radius = radius < 32000 ? radius + 22 : 400;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCircleAllRoundTheScreen);

// A circle on the screen, for comparison.
void BM_DrawCircleOnTheScreen(benchmark::State& state) {
  GraphicsScreen screen;
  screen.setVerticalScale(verticalScale(GraphicsForm::text));
  for (auto _ : state) {
    screen.drawCircle(320, 100, 150);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawCircleOnTheScreen);

}  // namespace
}  // namespace kb
