// What the graphics demo costs: bytes sent until nothing more can appear and
// per pass after that, in each form, and the time of a whole run; and what a
// circle wholly off the screen costs to draw.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "console/console.h"
#include "console/input/key_decoder.h"
#include "core/game.h"
#include "extras/extras_screens.h"
#include "tests/harness/recording_terminal.h"

namespace kb {
namespace {

// One run of the demo: the notice's key, timed passes until the circles lie
// all round the screen, `extraPasses` keys after that, then Esc.
void BM_DemoBytes(benchmark::State& state, GraphicsForm form, Charset charset) {
  constexpr int extraPasses = 20;
  std::size_t untilNothingMore = 0;
  std::size_t afterwards = 0;
  int timedPasses = 0;
  for (auto _ : state) {
    testing::RecordingTerminal terminal(charset);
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
    std::optional<std::size_t> atFirstUntimedPass;
    std::size_t atEsc = 0;
    int timed = 0;
    terminal.script.onRead = [&] {
      const auto& wait = terminal.waits.back();
      if (wait == std::chrono::milliseconds{100}) ++timed;
      // The notice's read is the first untimed one; the passes' come after.
      if (!wait && timed > 0 && !atFirstUntimedPass) atFirstUntimedPass = terminal.script.written().size();
      if (wait == KeyDecoder::escapeWait) atEsc = terminal.script.written().size();
    };
    benchmark::DoNotOptimize(coolThingsDemo(game.context));
    untilNothingMore = atFirstUntimedPass.value_or(0);
    afterwards = atEsc - untilNothingMore;
    timedPasses = timed;
  }
  state.counters["bytes_until_nothing_more"] = static_cast<double>(untilNothingMore);
  state.counters["timed_passes"] = timedPasses;
  state.counters["bytes_per_pass_after"] = static_cast<double>(afterwards) / extraPasses;
}
BENCHMARK_CAPTURE(BM_DemoBytes, sixel, GraphicsForm::sixel, Charset::utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoBytes, braille, GraphicsForm::text, Charset::utf8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoBytes, cp437_blocks, GraphicsForm::text, Charset::cp437)->Unit(benchmark::kMicrosecond);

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
