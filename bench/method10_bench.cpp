// Method 10 against `compress -b 13` on the same text, in the same run.
//
//   method10_bench [MiB]      (default 8)
//
// The text is gathered at run time from the plain-text files under
// /usr/share/common-licenses and /usr/share/doc, in sorted path order, up to
// the size asked for.  The bench packs it with encode10 and decodes it the
// way the expander's extraction loop does (input blocks of 65,024 bytes, at
// most 4,096 bytes of output room per call, the output buffer written out
// when 500 bytes or fewer are free), and runs `compress -b 13` and
// `compress -d` as whole processes on the same file.  Both decoders write
// their output to /dev/null; the method-10 bytes are checked once before.
// Each decode is timed 25 times, in turn with the other, and the best time
// counts: on a shared machine the first rounds often run slow.  The bench
// and the processes it starts keep to the processor it started on, so that
// both decoders run on the same one.  It prints the packed sizes, MB/s of
// output for both decoders and the ratios.  `packer t` of the text packed
// as one method-10 member is timed as a whole process too, beside
// `compress -d`, both discarding their output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/processor.h"
#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "expander/decoders/contract.h"
#include "packer/encoders/method10.h"
#include "testing/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 25;

void write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs a program as a whole process with stdout sent to out_path; returns
// the wall time, or a negative value if it could not run or failed.
double run_process(const std::vector<std::string>& argv, const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - start;
  // compress exits with 2 when the packed file would be larger; that is
  // still a result.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) return -1;
  return seconds(elapsed);
}

// Where the extraction loop writes its output buffer out: to a vector, to
// check the bytes, or to a file, as `compress -d` writes to its output.
struct Sink {
  Bytes* bytes = nullptr;
  int fd = -1;
  void write(const std::uint8_t* from, std::size_t n) const {
    if (bytes != nullptr) {
      bytes->insert(bytes->end(), from, from + n);
    } else if (::write(fd, from, n) != static_cast<ssize_t>(n)) {
      std::perror("write");
    }
  }
};

// The extraction loop's use of DECODE10.
bool extract(const Bytes& packed, std::vector<std::uint8_t>& state, const Sink& sink) {
  constexpr std::size_t kInSize = 65024, kOutSize = 65024, kMaxRoom = 4096;
  static std::uint8_t out_buffer[kOutSize];
  decoders::INIT10(state.data());
  std::size_t read = 0;
  std::size_t fill = 0;
  for (;;) {
    const std::size_t available = std::min(kInSize, packed.size() - read);
    const std::uint8_t* block = packed.data() + read;
    read += available;
    const std::uint16_t last = available == 0 || read == packed.size() ? 1 : 0;
    std::size_t offset = 0;
    std::size_t left = available;
    do {
      std::size_t room = kOutSize - fill;
      if (room <= 500) {
        sink.write(out_buffer, fill);
        fill = 0;
        room = kOutSize;
      }
      room = std::min(room, kMaxRoom);
      auto consumed = static_cast<std::uint16_t>(left);
      auto produced = static_cast<std::uint16_t>(room);
      const std::uint16_t done = decoders::DECODE10(block + offset, &consumed, out_buffer + fill,
                                                    &produced, state.data(), last);
      fill += produced;
      offset += consumed;
      left -= consumed;
      if (done == 1) {
        sink.write(out_buffer, fill);
        return true;
      }
    } while (left > 0);
    if (available == 0) return false;  // the decoder did not finish
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  const Bytes text = bench::gather_text(mib << 20);
  if (text.size() < (mib << 20) / 2) {
    std::fprintf(stderr, "only %zu bytes of text found\n", text.size());
    return 1;
  }
  const double mb = static_cast<double>(text.size()) / 1e6;
  bench::keep_to_this_processor();

  const test_support::TempFolder folder;
  const std::string& dir = folder.path();
  const std::string plain = dir + "/text", lzw = dir + "/text.Z";
  write_file(plain, text);

  // Packing.
  auto start = Clock::now();
  const Bytes packed = encoders::encode10(text);
  const double encode_time = seconds(Clock::now() - start);
  const double compress_time = run_process({"compress", "-b", "13", "-c", plain}, lzw);
  if (compress_time < 0) {
    std::fprintf(stderr, "compress -b 13 could not run\n");
    return 1;
  }
  const auto peer_size = static_cast<std::size_t>(fs::file_size(lzw));

  // Decoding, best of kRounds each, both to /dev/null; the bytes are
  // checked once beforehand.
  std::vector<std::uint8_t> state(decoders::kStateSize);
  Bytes out;
  if (!extract(packed, state, Sink{&out}) || out != text) {
    std::fprintf(stderr, "method 10 round trip failed\n");
    return 1;
  }
  const std::string archive_file = dir + "/text.arc";
  {
    archive::ArchiveWriter w;
    w.add_entry(archive::make_header({"TEXT.TXT", archive::kMethod10, {0x5A8E, 0x6C2F},
                                      archive::UPDATECRC(0, text.data(), text.size()),
                                      static_cast<std::uint32_t>(text.size())},
                                     static_cast<std::uint32_t>(packed.size())),
                packed);
    w.add_end_marker();
    write_file(archive_file, w.bytes());
  }
  const int dev_null = open("/dev/null", O_WRONLY);
  if (dev_null < 0) return 1;
  double decode_time = 1e9, peer_time = 1e9, packer_time = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    start = Clock::now();
    const bool finished = extract(packed, state, Sink{nullptr, dev_null});
    decode_time = std::min(decode_time, seconds(Clock::now() - start));
    if (!finished) {
      std::fprintf(stderr, "method 10 decoding did not finish\n");
      return 1;
    }
    const double t = run_process({"compress", "-d", "-c", lzw}, "/dev/null");
    if (t < 0) {
      std::fprintf(stderr, "compress -d could not run\n");
      return 1;
    }
    peer_time = std::min(peer_time, t);
    const double p = run_process({NEV_PACKER, "t", archive_file}, "/dev/null");
    if (p < 0) {
      std::fprintf(stderr, "packer t could not run, or found the member unsound\n");
      return 1;
    }
    packer_time = std::min(packer_time, p);
  }
  close(dev_null);

  std::printf("text: %zu bytes\n", text.size());
  std::printf("packed size: method 10 %zu (%.1f%%), compress -b 13 %zu (%.1f%%), ratio %.3f\n",
              packed.size(), 100.0 * static_cast<double>(packed.size()) / static_cast<double>(text.size()),
              peer_size, 100.0 * static_cast<double>(peer_size) / static_cast<double>(text.size()),
              static_cast<double>(packed.size()) / static_cast<double>(peer_size));
  std::printf("packing: method 10 %.1f MB/s, compress -b 13 %.1f MB/s\n", mb / encode_time,
              mb / compress_time);
  std::printf("decoding: method 10 %.1f MB/s, compress -d %.1f MB/s, ratio %.2f\n",
              mb / decode_time, mb / peer_time, peer_time / decode_time);
  std::printf("whole processes: packer t %.1f MB/s, compress -d %.1f MB/s, ratio %.2f (in-process %.2f)\n",
              mb / packer_time, mb / peer_time, peer_time / packer_time, peer_time / decode_time);
  return 0;
}
