// The forms of the CRC-16 against the byte-at-a-time table, in the same run,
// over the block sizes the expander hands UPDATECRC (a 4 KiB decoder step,
// a 64 KiB block).
//
//   crc16_bench
//
// Each form runs over the same buffer again and again for 50 ms a round, in
// turn with the others, 7 rounds; the best round counts (on a shared machine
// the first rounds often run slow).  It prints GB/s for each form and the
// ratio against the table: the sliced form that every processor runs, the
// folded one where the processor has carry-less multiplication, and
// UPDATECRC, which takes the best of them.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "expander/archive/crc16.h"

namespace {

using Clock = std::chrono::steady_clock;
using Form = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

struct NamedForm {
  const char* name;
  Form form;
};

constexpr int kRounds = 7;
constexpr auto kRoundTime = std::chrono::milliseconds(50);

std::vector<std::uint8_t> data_of(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t s = 12345;
  for (auto& b : v) b = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
  return v;
}

// Bytes per second of one round: whole calls over the buffer, each starting
// from the CRC the last one left, until the round's time is up.
double round_rate(Form form, const std::vector<std::uint8_t>& data, std::uint16_t& crc) {
  std::size_t calls = 0;
  const auto start = Clock::now();
  auto now = start;
  do {
    for (int i = 0; i < 16; ++i) crc = form(crc, data.data(), data.size());
    calls += 16;
    now = Clock::now();
  } while (now - start < kRoundTime);
  return static_cast<double>(calls * data.size()) / std::chrono::duration<double>(now - start).count();
}

}  // namespace

int main() {
  std::vector<NamedForm> forms = {{"table", archive::crc16_bytewise}, {"sliced", archive::crc16_sliced}};
#if defined(__x86_64__)
  if (archive::crc16_folded_runs()) forms.push_back({"folded", archive::crc16_folded});
#endif
  forms.push_back({"UPDATECRC", archive::UPDATECRC});

  std::printf("%-8s %-10s %8s %10s\n", "block", "form", "GB/s", "x table");
  for (const std::size_t block : {std::size_t{4096}, std::size_t{65536}}) {
    const auto data = data_of(block);
    std::vector<double> best(forms.size(), 0.0);
    std::uint16_t crc = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t f = 0; f < forms.size(); ++f) {
        const double rate = round_rate(forms[f].form, data, crc);
        if (rate > best[f]) best[f] = rate;
      }
    }
    for (std::size_t f = 0; f < forms.size(); ++f) {
      std::printf("%-8zu %-10s %8.2f %10.2f\n", block, forms[f].name, best[f] / 1e9, best[f] / best[0]);
    }
    // Every form has run over the same bytes from the CRCs the others left:
    // printing the last one keeps the calls from being optimised away.
    std::printf("%-8zu (running CRC %04X)\n", block, crc);
  }
  return 0;
}
