// Peak resident memory of packer t and packer x against the archive's size,
// with their speed, in one run.
//
//   archive_memory_bench [--packer PATH] [MiB...]
//
// Archive sizes default to 128 and 384 MiB; --packer runs another build's
// packer on the same archives, for a comparison.
//
// Each archive is put together at run time from this machine's text and
// programs (bench/corpus), 8 MiB members in turn: text packed with method
// 10, text with method 11, programs with method 11, and random bytes
// stored.  packer t and packer x -y (into an emptied folder) run as child
// processes with their output to /dev/null; the peak resident memory is the
// child's own (wait4), the speed the unpacked bytes over the wall time.
// Last, an archive of one small member with an archive comment and a member
// comment of 96 MiB each, through packer t, l and x: comments are shown as
// they stand in the file, never held whole.
// The target is at most 64 MiB at any archive size.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "expander/archive/crc16.h"
#include "expander/archive/header.h"
#include "expander/archive/writer.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method11.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kMiB = 1 << 20;

struct Packed {
  std::uint8_t method;
  std::uint32_t size;  // unpacked
  std::uint16_t crc;
  Bytes packed;
};

Packed packed(std::uint8_t method, const Bytes& plain) {
  return {method, static_cast<std::uint32_t>(plain.size()), archive::UPDATECRC(0, plain.data(), plain.size()),
          method == archive::kMethod10   ? encoders::encode10(plain)
          : method == archive::kMethod11 ? encoders::encode11(plain)
                                         : plain};
}

// Writes an archive of at least size bytes; gives the unpacked total.
std::uint64_t write_archive(const std::string& path, std::uint64_t size, const std::vector<Packed>& kinds) {
  std::ofstream out(path, std::ios::binary);
  std::uint64_t written = 0;
  std::uint64_t unpacked = 0;
  for (unsigned n = 0; written < size; ++n) {
    const Packed& k = kinds[n % kinds.size()];
    char name[13];
    std::snprintf(name, sizeof name, "M%05u.BIN", n);
    const archive::HEADERTYPE h = archive::make_header(
        {name, k.method, {0x5A8E, 0x6C2F}, k.crc, k.size},
        static_cast<std::uint32_t>(k.packed.size()));
    out.write(reinterpret_cast<const char*>(h.raw), sizeof h.raw);
    out.write(reinterpret_cast<const char*>(k.packed.data()), static_cast<std::streamsize>(k.packed.size()));
    written += sizeof h.raw + k.packed.size();
    unpacked += k.size;
  }
  out.write("\x1A\x00", 2);
  return unpacked;
}

// One small member, and comments of comment_size bytes for the archive and
// for it.
void write_commented_archive(const std::string& path, std::size_t comment_size) {
  std::string comment;
  comment.reserve(comment_size);
  for (std::size_t line = 0; comment.size() < comment_size; ++line) {
    comment += "comment line " + std::to_string(line) + " of an archive that says a great deal\r\n";
  }
  comment.resize(comment_size);
  archive::ArchiveWriter w;
  const std::string text = "a small member";
  w.add_stored("SMALL.TXT", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
               {0x5A8E, 0x6C2F});
  w.add_end_marker();
  w.add_ext_record(archive::kExtComment, 0, comment);
  w.add_ext_record(archive::kExtComment, 1, comment);
  w.add_ext_end();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
}

struct Run {
  int status = -1;
  double seconds = 0;
  long peak_kib = 0;
};

Run run(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run r;
  rusage usage{};
  wait4(pid, &r.status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kib = usage.ru_maxrss;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint64_t> sizes;
  std::string packer = NEV_PACKER;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--packer" && i + 1 < argc) {
      packer = argv[++i];
    } else {
      sizes.push_back(std::strtoull(argv[i], nullptr, 10) * kMiB);
    }
  }
  if (sizes.empty()) sizes = {128 * kMiB, 384 * kMiB};

  const fs::path folder = fs::temp_directory_path() / ("nev-memory-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The archives are written first and the material let go: a child's peak
  // counts what it was before exec, a copy of this process.
  std::vector<std::uint64_t> unpacked;
  {
    const Bytes text = bench::gather_text(8 * kMiB);
    const Bytes elf = bench::gather_elf(8 * kMiB);
    Bytes noise(8 * kMiB);
    std::mt19937 random(5);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    const std::vector<Packed> kinds = {packed(archive::kMethod10, text), packed(archive::kMethod11, text),
                                       packed(archive::kMethod11, elf), packed(archive::kMethodStored, noise)};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      unpacked.push_back(write_archive((folder / ("BENCH" + std::to_string(i) + ".ARC")).string(), sizes[i], kinds));
    }
  }
  write_commented_archive((folder / ("BENCH" + std::to_string(sizes.size()) + ".ARC")).string(), 96 * kMiB);
  unpacked.push_back(14);
  malloc_trim(0);

  std::printf("%10s  %10s  %-8s  %9s  %8s  %9s  %s\n", "archive", "unpacked", "command", "peak RSS", "time", "speed",
              "target");
  bool within = true;
  for (std::size_t i = 0; i < unpacked.size(); ++i) {
    const std::string arc = (folder / ("BENCH" + std::to_string(i) + ".ARC")).string();
    const std::uint64_t archive_size = fs::file_size(arc);
    const bool commented = i == sizes.size();
    for (const std::string command : {"t", "l", "x"}) {
      if (command == "l" && !commented) continue;
      const std::string out = (folder / "out").string();
      fs::remove_all(out);
      const Run r = command == "x" ? run({packer, "x", "-y", "-o", out, arc}) : run({packer, command, arc});
      const double peak = static_cast<double>(r.peak_kib) / 1024.0;
      within = within && peak <= 64.0;
      const double archive_mb = static_cast<double>(archive_size) / 1e6;
      const double unpacked_mb = static_cast<double>(unpacked[i]) / 1e6;
      std::printf("%7.0f MB  %7.0f MB  packer %s  %5.1f MiB  %6.3f s  %5.0f MB/s  %s%s%s\n", archive_mb, unpacked_mb,
                  command.c_str(), peak, r.seconds, unpacked_mb / r.seconds, peak <= 64.0 ? "<= 64 MiB" : "OVER 64 MiB",
                  WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 ? "" : "  (the command failed)",
                  commented ? "  (two comments of 96 MiB)" : "");
      fs::remove_all(out);
    }
  }
  fs::remove_all(folder);
  return within ? 0 : 1;
}
