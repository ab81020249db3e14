// What a frame costs on the wire: bytes sent for a full screen of text
// against the characters visible on it, and frames rendered per second.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

// 24 rows of text, a few colour changes per row, as a busy game screen has.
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

std::size_t visibleCharacters(const ScreenModel& screen) {
  std::size_t count = 0;
  for (int row = 1; row <= ScreenModel::textRows; ++row)
    for (int column = 1; column <= ScreenModel::columns; ++column) count += screen.cell(row, column).code != ' ';
  return count;
}

void BM_FullScreenBytes(benchmark::State& state, Charset charset) {
  testing::FakeTerminal terminal(charset);
  testing::FixedClock clock;
  Console console(terminal, clock);
  console.flush();
  std::size_t bytes = 0;
  for (auto _ : state) {
    terminal.clearWritten();
    drawFullScreen(console);
    console.flush();
    bytes = terminal.written().size();
    benchmark::DoNotOptimize(bytes);
  }
  const auto visible = static_cast<double>(visibleCharacters(console.screen()));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["visible"] = visible;
  state.counters["bytes_per_visible"] = static_cast<double>(bytes) / visible;
}
BENCHMARK_CAPTURE(BM_FullScreenBytes, cp437, Charset::cp437);
BENCHMARK_CAPTURE(BM_FullScreenBytes, utf8, Charset::utf8);

// A line typed at a prompt: the frames sent while the player types.
void BM_TypingEchoBytes(benchmark::State& state) {
  testing::FakeTerminal terminal(Charset::cp437);
  testing::FixedClock clock;
  Console console(terminal, clock);
  std::size_t bytes = 0;
  for (auto _ : state) {
    console.clearScreen();
    console.flush();
    terminal.clearWritten();
    for (char c : std::string("How much do you want to deposit? ")) terminal.type(std::string(1, c));
    terminal.type("\r");
    console.lineInput("");
    bytes = terminal.written().size();
  }
  state.counters["bytes_for_34_keys"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TypingEchoBytes);

}  // namespace
}  // namespace kb
