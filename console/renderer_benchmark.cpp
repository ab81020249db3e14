// What made-up frames cost on the wire, against the fewest bytes that can
// draw them: a screen busier with colours than any of the game's so far, and
// a line typed and corrected key by key.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/harness/drawing_bound.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

void report(benchmark::State& state, std::size_t bytes, std::size_t bound) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bound"] = static_cast<double>(bound);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(bound);
}

// 24 rows of text, four colour changes a row, bright and normal in turn.
void drawFullScreen(Console& console) {
  console.clearScreen();
  for (int row = 0; row < 24; ++row) {
    console.setColor(9 + row % 6);
    console.printText("Row " + std::to_string(row) + ": ");
    console.setColor(7);
    console.printText("the quick brown fox jumps over the lazy dog");
    console.setColor(12);
    std::string tail(static_cast<std::size_t>(80 - 7 - 43 - (row >= 10 ? 1 : 0)), '=');
    console.printText(tail);
  }
}

// Times the frame that draws the screen onto an empty one.
void BM_ColourfulScreenBytes(benchmark::State& state, Charset charset) {
  std::size_t bytes = 0;
  ScreenModel empty;
  ScreenModel drawn;
  for (auto _ : state) {
    state.PauseTiming();
    testing::FakeTerminal terminal(charset);
    testing::FixedClock clock;
    auto console = std::make_unique<Console>(terminal, clock);
    console->flush();
    empty = console->screen();
    terminal.clearWritten();
    drawFullScreen(*console);
    state.ResumeTiming();
    console->flush();
    bytes = terminal.written().size();
    benchmark::DoNotOptimize(bytes);
    state.PauseTiming();
    drawn = console->screen();
    console.reset();
    state.ResumeTiming();
  }
  testing::DrawingBound drawingBound(charset);
  drawingBound.frame(nullptr, empty);
  report(state, bytes, drawingBound.frame(&empty, drawn));
}
BENCHMARK_CAPTURE(BM_ColourfulScreenBytes, cp437, Charset::cp437);
BENCHMARK_CAPTURE(BM_ColourfulScreenBytes, utf8, Charset::utf8);

// A line typed at a prompt one key a frame, with a slip put right with
// Backspace, as a player sends it.
void BM_TypingEchoBytes(benchmark::State& state) {
  std::vector<std::string> keys;
  for (char c : std::string("How much do yuo")) keys.emplace_back(1, c);
  for (int i = 0; i < 3; ++i) keys.emplace_back("\b");
  for (char c : std::string("ou want to deposit?")) keys.emplace_back(1, c);
  keys.emplace_back("\r");
  std::size_t bytes = 0;
  std::vector<ScreenModel> frames;
  for (auto _ : state) {
    testing::FakeTerminal terminal(Charset::cp437);
    testing::FixedClock clock;
    Console console(terminal, clock);
    console.flush();
    for (const std::string& key : keys) terminal.type(key);
    frames.assign(1, console.screen());
    terminal.clearWritten();
    terminal.onRead = [&] { frames.push_back(console.screen()); };
    console.lineInput("");
    console.flush();
    frames.push_back(console.screen());
    bytes = terminal.written().size();
  }
  testing::DrawingBound drawingBound(Charset::cp437);
  std::size_t bound = 0;
  drawingBound.frame(nullptr, frames.front());
  for (std::size_t i = 1; i < frames.size(); ++i) bound += drawingBound.frame(&frames[i - 1], frames[i]);
  state.counters["keys"] = static_cast<double>(keys.size());
  report(state, bytes, bound);
}
BENCHMARK(BM_TypingEchoBytes);

}  // namespace
}  // namespace kb
