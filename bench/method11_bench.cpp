// Method 11 against zlib (raw deflate, windowBits 13: an 8 KiB window with
// Huffman codes, the nearest peer) and libdeflate, on the same data, in the
// same run.
//
//   method11_bench [MiB]      (default 4)
//
// Two corpora are gathered at run time, in sorted path order, up to the size
// asked for: text from the plain-text files under /usr/share/common-licenses
// and /usr/share/doc, and binaries from the ELF files in /usr/bin.  For each
// the bench prints:
//   - packed sizes: encode11, zlib level 9 and level 6, and the ratio of
//     encode11 to zlib level 9;
//   - packing speed (MB/s of input) of encode11 and zlib levels 9 and 6;
//   - decoding speed (MB/s of output) of DECODE11 driven the way the
//     expander's extraction loop drives it (input blocks of 65,024 bytes, at
//     most 4,096 bytes of room per call, the output buffer emptied when 500
//     bytes or fewer are free), zlib's inflate driven the same way, and, for
//     reference, zlib and libdeflate decoding the whole buffer in one call,
//     with the ratios.
// Every timing is the best of five rounds; every decode is checked against
// the original.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "expander/decoders/contract.h"
#include "packer/encoders/method11.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr std::size_t kBlock = 65024;  // INSIZE and OUTSIZE of the loop
constexpr std::uint16_t kMaxRoom = 4096;
constexpr std::size_t kFlushAt = 500;

double bestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

double mbps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

Bytes deflateRaw(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -13, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The extraction loop around a decoder step: `step` takes the input and the
// room and reports what it consumed and produced and whether it is done.
template <typename Step>
std::size_t extractionLoop(const Bytes& packed, Bytes& outbuf, Bytes& sink, Step step) {
  std::size_t read = 0, written = 0, fill = 0;
  bool done = false;
  while (!done) {
    const std::size_t n = std::min(kBlock, packed.size() - read);
    const std::uint8_t* block = packed.data() + read;
    read += n;
    const bool last = n == 0 || read == packed.size();
    std::size_t offset = 0, available = n;
    do {
      std::size_t room = outbuf.size() - fill;
      if (room <= kFlushAt) {
        std::copy_n(outbuf.begin(), fill, sink.begin() + static_cast<std::ptrdiff_t>(written - fill));
        fill = 0;
        room = outbuf.size();
      }
      room = std::min<std::size_t>(room, kMaxRoom);
      std::size_t consumed = available, produced = room;
      done = step(block + offset, consumed, outbuf.data() + fill, produced, last);
      fill += produced;
      written += produced;
      offset += consumed;
      available -= consumed;
    } while (!done && available > 0);
  }
  std::copy_n(outbuf.begin(), fill, sink.begin() + static_cast<std::ptrdiff_t>(written - fill));
  return written;
}

void check(const char* what, const Bytes& got, std::size_t size, const Bytes& want) {
  if (size != want.size() || !std::equal(want.begin(), want.end(), got.begin())) {
    std::fprintf(stderr, "%s: the decoded data differ from the original\n", what);
    std::exit(1);
  }
}

void benchCorpus(const char* name, const Bytes& data) {
  std::printf("\n%s: %zu bytes\n", name, data.size());
  Bytes packed, z9, z6;
  const double encode11s = bestSeconds([&] { packed = encoders::encode11(data); });
  const double zlib9s = bestSeconds([&] { z9 = deflateRaw(data, 9); });
  const double zlib6s = bestSeconds([&] { z6 = deflateRaw(data, 6); });
  std::printf("  packed     method 11 %9zu   zlib -9 %9zu   zlib -6 %9zu   method 11 / zlib -9 = %.3f\n",
              packed.size(), z9.size(), z6.size(),
              static_cast<double>(packed.size()) / static_cast<double>(z9.size()));
  std::printf("  packing    method 11 %7.1f MB/s   zlib -9 %7.1f MB/s   zlib -6 %7.1f MB/s   method 11 / zlib -6 = %.2f\n",
              mbps(data.size(), encode11s), mbps(data.size(), zlib9s), mbps(data.size(), zlib6s),
              zlib6s / encode11s);

  Bytes outbuf(kBlock), sink(data.size() + kBlock);
  Bytes state(decoders::STATESIZE());
  std::size_t size = 0;
  const double m11 = bestSeconds([&] {
    decoders::INIT11(state.data());
    size = extractionLoop(packed, outbuf, sink, [&](const std::uint8_t* in, std::size_t& consumed,
                                                    std::uint8_t* out, std::size_t& produced, bool last) {
      auto inCount = static_cast<std::uint16_t>(consumed);
      auto outCount = static_cast<std::uint16_t>(produced);
      const bool done = decoders::DECODE11(in, &inCount, out, &outCount, state.data(), last ? 1 : 0) == 1;
      consumed = inCount;
      produced = outCount;
      return done;
    });
  });
  check("method 11", sink, size, data);

  const double zlib = bestSeconds([&] {
    z_stream z{};
    inflateInit2(&z, -13);
    size = extractionLoop(z9, outbuf, sink, [&](const std::uint8_t* in, std::size_t& consumed,
                                                std::uint8_t* out, std::size_t& produced, bool) {
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(consumed);
      z.next_out = out;
      z.avail_out = static_cast<uInt>(produced);
      const int r = inflate(&z, Z_NO_FLUSH);
      consumed -= z.avail_in;
      produced -= z.avail_out;
      return r != Z_OK;
    });
    inflateEnd(&z);
  });
  check("zlib", sink, size, data);

  const double zlibWhole = bestSeconds([&] {
    z_stream z{};
    inflateInit2(&z, -13);
    z.next_in = const_cast<Bytef*>(z9.data());
    z.avail_in = static_cast<uInt>(z9.size());
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    inflate(&z, Z_FINISH);
    size = z.total_out;
    inflateEnd(&z);
  });
  check("zlib (whole buffer)", sink, size, data);

  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const double ld = bestSeconds([&] {
    libdeflate_deflate_decompress(d, z9.data(), z9.size(), sink.data(), data.size(), &size);
  });
  libdeflate_free_decompressor(d);
  check("libdeflate", sink, size, data);

  std::printf("  decoding   method 11 %7.1f MB/s   zlib %7.1f MB/s   in the same loop\n", mbps(data.size(), m11),
              mbps(data.size(), zlib));
  std::printf("             zlib %7.1f MB/s   libdeflate %7.1f MB/s   each on the whole buffer at once\n",
              mbps(data.size(), zlibWhole), mbps(data.size(), ld));
  std::printf("             method 11 / zlib = %.2f (loop), %.2f (whole buffer)   method 11 / libdeflate = %.2f\n",
              zlib / m11, zlibWhole / m11, ld / m11);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
  const std::size_t size = mib << 20;
  const Bytes text = bench::gatherText(size);
  const Bytes binary = bench::gatherElf(size);
  std::printf("method 11 against zlib (raw deflate, windowBits 13) and libdeflate; best of %d rounds\n", kRounds);
  benchCorpus("text", text);
  benchCorpus("binaries", binary);
}
