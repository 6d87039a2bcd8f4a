// UPDATECRC, eight bytes a step, against the one-look-up-per-byte table, over
// the block sizes the expander hands it (a 4 KB decoder step, a 64 KB block).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "expander/archive/crc16.h"

namespace {

std::vector<std::uint8_t> data_of(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t s = 12345;
  for (auto& b : v) b = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
  return v;
}

template <std::uint16_t (*Crc)(std::uint16_t, const std::uint8_t*, std::size_t)>
void run(benchmark::State& state) {
  const auto data = data_of(static_cast<std::size_t>(state.range(0)));
  std::uint16_t crc = 0;
  for (auto _ : state) {
    crc = Crc(crc, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_UpdateCrcSliced(benchmark::State& state) { run<archive::UPDATECRC>(state); }
void BM_Crc16Bytewise(benchmark::State& state) { run<archive::crc16_bytewise>(state); }

BENCHMARK(BM_UpdateCrcSliced)->Arg(4096)->Arg(65024);
BENCHMARK(BM_Crc16Bytewise)->Arg(4096)->Arg(65024);

}  // namespace

BENCHMARK_MAIN();
