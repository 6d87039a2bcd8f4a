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
//   - packed sizes: encode11 (level 1, the default), zlib level 9 and
//     level 6, and the ratio of encode11 to zlib level 9;
//   - packing speed (MB/s of input) of encode11 and zlib levels 9 and 6;
//   - the same two for each of the encoder's near-optimal levels 2 to 9
//     (the packer's --level), against zlib level 9;
//   - decoding speed (MB/s of output) of DECODE11 driven the way the
//     expander's extraction loop drives it (input blocks of 65,024 bytes, at
//     most 4,096 bytes of room per call, the output buffer emptied when 500
//     bytes or fewer are free), zlib's inflate driven the same way, and, for
//     reference, zlib and libdeflate decoding the whole buffer in one call,
//     with the ratios.
// Then, as whole processes writing a file in the same folder: the
// self-extracting file of 8 MiB of text packed with method 11, and
// `libdeflate-gunzip -c` of the same text packed with `libdeflate-gzip -9`,
// with the ratio.
//
// Packing is timed in 5 rounds, the decoders and the processes in 50, each
// in turn with the others of its kind, and the best time counts: on a
// shared machine the first rounds often run slow, and a slow spell then
// falls on all of them alike.  The bench and the processes it starts keep
// to the processor it started on.  Every decode is checked against the
// original.
#include <fcntl.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/processor.h"
#include "expander/decoders/contract.h"
#include "packer/encoders/method11.h"
#include "testing/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kPackRounds = 5;
constexpr int kRounds = 50;
constexpr std::size_t kBlock = 65024;  // INSIZE and OUTSIZE of the loop
constexpr std::uint16_t kMaxRoom = 4096;
constexpr std::size_t kFlushAt = 500;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each run's best time over `rounds` rounds, the runs taking turns.
std::vector<double> best_in_turn(const std::vector<std::function<void()>>& runs, int rounds = kRounds) {
  std::vector<double> best(runs.size(), 1e9);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto t0 = Clock::now();
      runs[i]();
      best[i] = std::min(best[i], seconds(Clock::now() - t0));
    }
  }
  return best;
}

double mbps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

Bytes deflate_raw(const Bytes& data, int level) {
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
std::size_t extraction_loop(const Bytes& packed, Bytes& outbuf, Bytes& sink, Step step) {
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

// The encoder's output at a level, decoded by DECODE11 in one pass over the
// whole of it, checked against the data.
void check_level(int level, const Bytes& packed, const Bytes& data) {
  Bytes state(decoders::STATESIZE()), out(data.size() + kMaxRoom);
  decoders::INIT11(state.data());
  std::size_t read = 0, written = 0;
  for (;;) {
    auto in_count = static_cast<std::uint16_t>(std::min<std::size_t>(kMaxRoom, packed.size() - read));
    std::uint16_t out_count = kMaxRoom;
    const int done = decoders::DECODE11(packed.data() + read, &in_count, out.data() + written, &out_count,
                                        state.data(), read + in_count == packed.size() ? 1 : 0);
    read += in_count;
    written += out_count;
    if (done == 1 || written > data.size()) break;
  }
  if (written != data.size() || !std::equal(data.begin(), data.end(), out.begin())) {
    std::fprintf(stderr, "method 11 level %d: the packed data do not decode to the original\n", level);
    std::exit(1);
  }
}

void bench_corpus(const char* name, const Bytes& data) {
  std::printf("\n%s: %zu bytes\n", name, data.size());
  // The packers in turn: zlib -9 and -6, then encode11 at every level, the
  // default first.
  Bytes z9, z6;
  std::vector<Bytes> levels(encoders::kMaxLevel11);
  std::vector<std::function<void()>> packers = {[&] { z9 = deflate_raw(data, 9); },
                                                [&] { z6 = deflate_raw(data, 6); }};
  for (int level = 1; level <= encoders::kMaxLevel11; ++level) {
    packers.push_back([&, level] { levels[static_cast<std::size_t>(level - 1)] = encoders::encode11_at_level(data, level); });
  }
  const std::vector<double> packing = best_in_turn(packers, kPackRounds);
  const double zlib9s = packing[0], zlib6s = packing[1], encode11s = packing[2];
  const Bytes& packed = levels[0];
  for (int level = 1; level <= encoders::kMaxLevel11; ++level) {
    check_level(level, levels[static_cast<std::size_t>(level - 1)], data);
  }
  std::printf("  packed     method 11 %9zu   zlib -9 %9zu   zlib -6 %9zu   method 11 / zlib -9 = %.3f\n",
              packed.size(), z9.size(), z6.size(),
              static_cast<double>(packed.size()) / static_cast<double>(z9.size()));
  std::printf("  packing    method 11 %7.1f MB/s   zlib -9 %7.1f MB/s   zlib -6 %7.1f MB/s   method 11 / zlib -6 = %.2f\n",
              mbps(data.size(), encode11s), mbps(data.size(), zlib9s), mbps(data.size(), zlib6s),
              zlib6s / encode11s);
  for (int level = 2; level <= encoders::kMaxLevel11; ++level) {
    const Bytes& thorough = levels[static_cast<std::size_t>(level - 1)];
    const double s = packing[static_cast<std::size_t>(level + 1)];
    std::printf("  level %d    method 11 %9zu   %7.1f MB/s   method 11 / zlib -9 = %.4f in size, %.2f in speed\n", level,
                thorough.size(), mbps(data.size(), s),
                static_cast<double>(thorough.size()) / static_cast<double>(z9.size()), zlib9s / s);
  }

  Bytes outbuf(kBlock), sink(data.size() + kBlock);
  Bytes state(decoders::STATESIZE());
  std::size_t m11_size = 0, zlib_size = 0, zlib_whole_size = 0, ld_size = 0;
  const auto m11_run = [&] {
    decoders::INIT11(state.data());
    m11_size = extraction_loop(packed, outbuf, sink, [&](const std::uint8_t* in, std::size_t& consumed,
                                                       std::uint8_t* out, std::size_t& produced, bool last) {
      auto in_count = static_cast<std::uint16_t>(consumed);
      auto out_count = static_cast<std::uint16_t>(produced);
      const bool done = decoders::DECODE11(in, &in_count, out, &out_count, state.data(), last ? 1 : 0) == 1;
      consumed = in_count;
      produced = out_count;
      return done;
    });
  };
  const auto zlib_run = [&] {
    z_stream z{};
    inflateInit2(&z, -13);
    zlib_size = extraction_loop(z9, outbuf, sink, [&](const std::uint8_t* in, std::size_t& consumed,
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
  };
  const auto zlib_whole_run = [&] {
    z_stream z{};
    inflateInit2(&z, -13);
    z.next_in = const_cast<Bytef*>(z9.data());
    z.avail_in = static_cast<uInt>(z9.size());
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    inflate(&z, Z_FINISH);
    zlib_whole_size = z.total_out;
    inflateEnd(&z);
  };
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const auto ld_run = [&] {
    libdeflate_deflate_decompress(d, z9.data(), z9.size(), sink.data(), data.size(), &ld_size);
  };
  // Each decoder checked once, then timed.
  m11_run();
  check("method 11", sink, m11_size, data);
  zlib_run();
  check("zlib", sink, zlib_size, data);
  zlib_whole_run();
  check("zlib (whole buffer)", sink, zlib_whole_size, data);
  ld_run();
  check("libdeflate", sink, ld_size, data);
  const std::vector<double> best = best_in_turn({m11_run, zlib_run, zlib_whole_run, ld_run});
  libdeflate_free_decompressor(d);
  const double m11 = best[0], zlib = best[1], zlib_whole = best[2], ld = best[3];

  std::printf("  decoding   method 11 %7.1f MB/s   zlib %7.1f MB/s   in the same loop\n", mbps(data.size(), m11),
              mbps(data.size(), zlib));
  std::printf("             zlib %7.1f MB/s   libdeflate %7.1f MB/s   each on the whole buffer at once\n",
              mbps(data.size(), zlib_whole), mbps(data.size(), ld));
  std::printf("             method 11 / zlib = %.2f (loop), %.2f (whole buffer)   method 11 / libdeflate = %.2f\n",
              zlib / m11, zlib_whole / m11, ld / m11);
}

void write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program as a whole process in folder cwd, with stdout sent to
// out_path and `extra_env` added to the environment; returns the wall time, or
// a negative value if it could not run or failed.
double run_process(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out_path,
                  const std::string& extra_env = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  if (!extra_env.empty()) env.push_back(const_cast<char*>(extra_env.c_str()));
  env.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(elapsed);
}

bool fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return false;
}

// The self-extracting file of 8 MiB of text packed with method 11 against
// libdeflate-gunzip of the same text, both whole processes writing the text
// to a file in the same folder, the file removed before each run.
bool bench_whole_process() {
  const Bytes text = bench::gather_text(8 << 20);
  const test_support::TempFolder folder;
  const std::string& dir = folder.path();
  const std::string drive = dir + "/a", out = dir + "/out";
  fs::create_directories(drive);
  fs::create_directories(out);
  write_file(dir + "/T", text);
  if (run_process({NEV_PACKER, "a", "-m", "11", "t.arc", "T"}, dir, "/dev/null") < 0 ||
      run_process({NEV_PACKER, "sfx", "--name", "SFX.EXE", "t.arc", drive + "/SFX.EXE"}, dir, "/dev/null") < 0) {
    return fail("packer could not make the self-extracting file");
  }
  if (run_process({"libdeflate-gzip", "-9", "-c", "T"}, dir, dir + "/t.gz") < 0) {
    return fail("libdeflate-gzip -9 could not run");
  }
  const std::string drives = "DOSDRIVES=A=" + drive + ";C=" + out;
  const std::string sfx_out = out + "/T", gunzip_out = out + "/T.GUNZIP";
  double sfx = 1e9, gunzip = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(sfx_out);
    const double s = run_process({drive + "/SFX.EXE", "/W", "/N"}, out, "/dev/null", drives);
    if (s < 0) return fail("the self-extracting file failed");
    if (round == 0 && read_file(sfx_out) != text) return fail("the self-extracting file wrote other bytes");
    sfx = std::min(sfx, s);
    fs::remove(gunzip_out);
    const double g = run_process({"libdeflate-gunzip", "-c", dir + "/t.gz"}, out, gunzip_out);
    if (g < 0) return fail("libdeflate-gunzip could not run");
    if (round == 0 && read_file(gunzip_out) != text) return fail("libdeflate-gunzip wrote other bytes");
    gunzip = std::min(gunzip, g);
  }
  std::printf("\nwhole process, %zu bytes of text written to a file:\n", text.size());
  std::printf("  self-extracting file (method 11) %6.1f ms   libdeflate-gunzip -c (libdeflate-gzip -9) %6.1f ms\n",
              sfx * 1e3, gunzip * 1e3);
  std::printf("  libdeflate-gunzip / self-extracting file = %.2f (time; 1 or more: the self-extracting file is as fast)\n",
              gunzip / sfx);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
  const std::size_t size = mib << 20;
  const Bytes text = bench::gather_text(size);
  const Bytes binary = bench::gather_elf(size);
  bench::keep_to_this_processor();
  std::printf("method 11 against zlib (raw deflate, windowBits 13) and libdeflate; packing best of %d rounds, "
              "decoding best of %d\n", kPackRounds, kRounds);
  bench_corpus("text", text);
  bench_corpus("binaries", binary);
  return bench_whole_process() ? 0 : 1;
}
