// How many numbers per second formatNumber turns into text, over a mix of
// whole numbers, fractions and exponent cases as the game prints them.
#include <benchmark/benchmark.h>

#include <array>

#include "console/screen/number_format.h"

namespace {

constexpr std::array<float, 16> values = {
    0.0f, 100.0f, -5.0f, 1500.0f,  9999999.0f, 12345678.0f, 3.4e38f,  1.5e-7f,
    0.5f, -0.75f, 19.6f, 1.0f / 3, 0.01f,      1234.5625f,  -273.15f, 7.25e12f,
};

void formatMixedNumbers(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kb::formatNumber(values[next]));
    next = (next + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formatMixedNumbers);

}  // namespace
