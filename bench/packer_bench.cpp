// The archiver's speed against zip and tar on the same files, in one run.
//
//   packer_bench [--rounds N] [--no-huge]   (default 3; the best time of N counts)
//
// Two corpora are put together at run time, always the same way from what
// this machine holds: the header files under /usr/include (text) and the
// shared libraries under /usr/lib/x86_64-linux-gnu (binary), each taken in
// sorted path order and joined into one stream, and the compressed files
// under /usr/share/doc (bytes that no longer pack).
//
//   small  2,000 files, 20 MiB in all, in 20 folders: sizes drawn from a
//          seeded generator (about 10 KiB on average), three in four text,
//          one in four binary.
//   large  three 8 MiB files: text, binary, and a mix of text and
//          compressed bytes in 64 KiB blocks.
//   huge   ten files of 30,000,000 bytes, just under what a member may hold,
//          text and binary in 1 MiB blocks (left out with --no-huge): only
//          packer a against zip, for memory.
//
// For each corpus it times, as whole processes with output to /dev/null:
// packer a against zip -9 -q -r (MB/s of input), packer t against unzip -t
// (MB/s of output), and packer x and the self-extracting file against
// tar xzf (MB/s of output, extracting into an emptied folder), and prints
// the ratios, and the peak resident memory of packer a and zip (the
// children's, from wait4).  The tar.gz and zip files are made beforehand,
// untimed for tar.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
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
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kHugeFiles = 10;
constexpr std::size_t kHugeSize = 30'000'000;  // just under the 30,081,023 a member may hold

// Regular files below root (links not followed), in sorted path order,
// joined until size bytes are reached.
Bytes gather(const fs::path& root, std::size_t size, bool (*wanted)(const fs::path&)) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && wanted(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), {});
    if (out.size() >= size) break;
  }
  if (out.size() < size) throw std::runtime_error("not enough material under " + root.string());
  out.resize(size);
  return out;
}

bool any(const fs::path&) { return true; }
bool shared_library(const fs::path& p) { return p.string().find(".so") != std::string::npos; }
bool gzipped(const fs::path& p) { return p.extension() == ".gz"; }

void spit(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct Ran {
  int code = 0;
  double peak_mib = 0;  // the child's peak resident memory
};

// Runs program with args in folder cwd, output to /dev/null; gives the exit
// code and the child's peak resident memory (from wait4's resource usage).
Ran run_measured(const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

int run(const std::vector<std::string>& args, const std::string& cwd = "", const std::vector<std::string>& env = {}) {
  return run_measured(args, cwd, env).code;
}

struct Timed {
  double seconds = 1e30;  // the best of the rounds
  double peak_mib = 0;    // the highest of the rounds
};

// The best wall-clock time of rounds runs and their highest peak memory;
// before each, prepare runs untimed.
Timed timed(int rounds, const std::function<void()>& prepare, const std::vector<std::string>& args,
            const std::string& cwd = "", const std::vector<std::string>& env = {}) {
  Timed t;
  for (int i = 0; i < rounds; ++i) {
    if (prepare) prepare();
    const auto start = Clock::now();
    const Ran r = run_measured(args, cwd, env);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.code != 0) {
      std::string line;
      for (const std::string& a : args) line += a + " ";
      throw std::runtime_error("failed (exit code " + std::to_string(r.code) + "): " + line);
    }
    t.seconds = std::min(t.seconds, s);
    t.peak_mib = std::max(t.peak_mib, r.peak_mib);
  }
  return t;
}

double best_of(int rounds, const std::function<void()>& prepare, const std::vector<std::string>& args,
               const std::string& cwd = "", const std::vector<std::string>& env = {}) {
  return timed(rounds, prepare, args, cwd, env).seconds;
}

void fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

double mbs(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

void measure(const std::string& label, const fs::path& work, const std::string& corpus, std::uint64_t bytes,
             std::size_t files, int rounds) {
  const std::string packer = NEV_PACKER;
  const fs::path src = work / corpus;
  const std::string arc = (work / (corpus + ".arc")).string();
  const std::string zip = (work / (corpus + ".zip")).string();
  const std::string tgz = (work / (corpus + ".tar.gz")).string();
  const fs::path out = work / "out";

  const Timed pack_run = timed(rounds, [&] { fs::remove(arc); }, {packer, "a", arc, corpus}, work.string());
  const Timed zip_run = timed(rounds, [&] { fs::remove(zip); }, {"zip", "-9", "-q", "-r", zip, corpus}, work.string());
  const double pack = pack_run.seconds;
  const double zipped = zip_run.seconds;
  if (run({"tar", "czf", tgz, corpus}, work.string()) != 0) throw std::runtime_error("tar czf failed");
  const double test = best_of(rounds, {}, {packer, "t", arc});
  const double unzip_test = best_of(rounds, {}, {"unzip", "-t", "-q", zip});
  const double extract = best_of(rounds, [&] { fresh(out); }, {packer, "x", "-p", "-y", "-o", out.string(), arc});
  const double untar = best_of(rounds, [&] { fresh(out); }, {"tar", "xzf", tgz, "-C", out.string()});
  // The self-extracting file on drive A:, expanding into C:, the current folder.
  const fs::path a = work / "a";
  fs::create_directories(a);
  const std::string sfx = (a / "SFX.EXE").string();
  if (run({packer, "sfx", "--name", "SFX.EXE", arc, sfx}) != 0) throw std::runtime_error("packer sfx failed");
  const std::string drives = "DOSDRIVES=A=" + a.string() + ";C=" + out.string();
  const double self = best_of(rounds, [&] { fresh(out); }, {sfx, "/W", "/P", "/N"}, out.string(), {drives});

  const auto size = [](const std::string& p) { return static_cast<double>(fs::file_size(p)); };
  std::printf("\n%s: %zu files, %.1f MiB\n", label.c_str(), files, static_cast<double>(bytes) / kMiB);
  std::printf("  size      packer %5.1f%%   zip -9 %5.1f%%   tar.gz %5.1f%%   (of the input)\n",
              100 * size(arc) / static_cast<double>(bytes), 100 * size(zip) / static_cast<double>(bytes),
              100 * size(tgz) / static_cast<double>(bytes));
  std::printf("  pack      packer a %7.1f MB/s   zip -9 -q -r %7.1f MB/s   ratio %.2f\n", mbs(bytes, pack),
              mbs(bytes, zipped), zipped / pack);
  std::printf("  memory    packer a %7.1f MiB   zip -9 -q -r %7.1f MiB   peak resident (target <= 256 MiB)\n",
              pack_run.peak_mib, zip_run.peak_mib);
  std::printf("  test      packer t %7.1f MB/s   unzip -t     %7.1f MB/s   ratio %.2f\n", mbs(bytes, test),
              mbs(bytes, unzip_test), unzip_test / test);
  std::printf("  extract   packer x %7.1f MB/s   tar xzf      %7.1f MB/s   ratio %.2f (target >= 1)\n",
              mbs(bytes, extract), mbs(bytes, untar), untar / extract);
  std::printf("  extract   stub     %7.1f MB/s   tar xzf      %7.1f MB/s   ratio %.2f\n", mbs(bytes, self),
              mbs(bytes, untar), untar / self);
}

struct Corpora {
  std::size_t small_files = 0;
  std::size_t small_bytes = 0;
};

// Writes the corpora below work from this machine's files.
Corpora make_corpora(const fs::path& work, bool huge) {
  const Bytes text = gather("/usr/include", 40 * kMiB, any);
  const Bytes binary = gather("/usr/lib/x86_64-linux-gnu", 16 * kMiB, shared_library);
  const Bytes packed = gather("/usr/share/doc", 4 * kMiB, gzipped);

  // 2,000 small files: sizes from a seeded log-normal draw, scaled to 20 MiB.
  std::mt19937 random(20241222);
  std::lognormal_distribution<double> draw(8.6, 1.0);
  std::vector<double> sizes(2000);
  double sum = 0;
  for (double& s : sizes) sum += s = std::clamp(draw(random), 100.0, 200000.0);
  std::size_t text_at = 0, binary_at = 0, small_bytes = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto n = static_cast<std::size_t>(sizes[i] * 20.0 * kMiB / sum);
    const bool is_text = i % 4 != 3;
    const Bytes& pool = is_text ? text : binary;
    std::size_t& at = is_text ? text_at : binary_at;
    if (at + n > pool.size()) at = 0;
    char name[64];
    std::snprintf(name, sizeof name, "small/D%02zu/F%04zu.%s", i / 100, i, is_text ? "TXT" : "BIN");
    spit(work / name, pool.data() + at, n);
    at += n;
    small_bytes += n;
  }

  // Three 8 MiB files.
  spit(work / "large/TEXT.TXT", text.data() + 20 * kMiB, 8 * kMiB);
  spit(work / "large/BINARY.BIN", binary.data() + 8 * kMiB, 8 * kMiB);
  Bytes mixed;
  for (std::size_t block = 0; mixed.size() < 8 * kMiB; ++block) {
    const Bytes& pool = block % 2 == 0 ? text : packed;
    const std::size_t at = (block / 2 * 65536) % (pool.size() - 65536);
    mixed.insert(mixed.end(), pool.begin() + static_cast<std::ptrdiff_t>(at),
                 pool.begin() + static_cast<std::ptrdiff_t>(at + 65536));
  }
  spit(work / "large/MIXED.DAT", mixed.data(), 8 * kMiB);
  if (huge) {
    // Ten files just under the member limit, text and binary in 1 MiB
    // blocks from everywhere in the pools, for packer a's memory.
    for (std::size_t f = 0; f < kHugeFiles; ++f) {
      Bytes file;
      for (std::size_t block = 0; file.size() < kHugeSize; ++block) {
        const Bytes& pool = (block + f) % 3 == 2 ? binary : text;
        const std::size_t at = ((block * 7 + f * 13) * kMiB) % (pool.size() - kMiB);
        const std::size_t n = std::min(kMiB, kHugeSize - file.size());
        file.insert(file.end(), pool.begin() + static_cast<std::ptrdiff_t>(at),
                    pool.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
      char name[32];
      std::snprintf(name, sizeof name, "huge/F%02zu.DAT", f);
      spit(work / name, file.data(), file.size());
    }
  }
  return {sizes.size(), small_bytes};
}

// packer a alone against zip -9 on a corpus, with peak memory beside speed.
void measure_pack(const std::string& label, const fs::path& work, const std::string& corpus, std::uint64_t bytes,
                  std::size_t files, int rounds) {
  const std::string packer = NEV_PACKER;
  const std::string arc = (work / (corpus + ".arc")).string();
  const std::string zip = (work / (corpus + ".zip")).string();
  const Timed pack = timed(rounds, [&] { fs::remove(arc); }, {packer, "a", arc, corpus}, work.string());
  const Timed zipped = timed(rounds, [&] { fs::remove(zip); }, {"zip", "-9", "-q", "-r", zip, corpus}, work.string());
  std::printf("\n%s: %zu files, %.1f MiB\n", label.c_str(), files, static_cast<double>(bytes) / kMiB);
  std::printf("  size      packer %5.1f%%   zip -9 %5.1f%%   (of the input)\n",
              100 * static_cast<double>(fs::file_size(arc)) / static_cast<double>(bytes),
              100 * static_cast<double>(fs::file_size(zip)) / static_cast<double>(bytes));
  std::printf("  pack      packer a %7.1f MB/s   zip -9 -q -r %7.1f MB/s   ratio %.2f\n", mbs(bytes, pack.seconds),
              mbs(bytes, zipped.seconds), zipped.seconds / pack.seconds);
  std::printf("  memory    packer a %7.1f MiB   zip -9 -q -r %7.1f MiB   peak resident (target <= 256 MiB)\n",
              pack.peak_mib, zipped.peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  bool huge = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--no-huge") == 0) huge = false;
  }
  try {
    const test_support::TempFolder folder;
    const fs::path work = folder.path();

    // Made first, and the material freed, so that the children measured
    // start from a small process.
    const Corpora corpora = make_corpora(work, huge);
    malloc_trim(0);
    std::printf("packer_bench: best of %d runs, wall clock, %u cores\n", rounds,
                std::max(1u, std::thread::hardware_concurrency()));
    measure("many small files", work, "small", corpora.small_bytes, corpora.small_files, rounds);
    measure("three large files", work, "large", 24 * kMiB, 3, rounds);
    if (huge) measure_pack("ten files near the member limit", work, "huge", kHugeFiles * kHugeSize, kHugeFiles, rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "packer_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
