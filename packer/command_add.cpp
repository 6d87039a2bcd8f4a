// packer a ARCHIVE PATH...: creates or replaces an archive.  Members are
// read and packed on every core; the archive takes them in the order of the
// paths given and, inside folders, in sorted order.  The extended records
// follow in ascending file number: the archive comment (number 0), then for
// each member its comments and its stored path.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/dostime.h"
#include "expander/archive/writer.h"
#include "expander/decoders/contract.h"
#include "packer/commands.h"
#include "packer/encoders/method11.h"
#include "packer/host_files.h"
#include "packer/input_tree.h"
#include "packer/method_choice.h"
#include "packer/ordered_pool.h"
#include "packer/progress.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

constexpr std::size_t kMaxMembers = 0xFFFE;  // file numbers are 16 bits, and FFFFh means none
// The expander keeps file positions in 32 bits; a stub goes in front.
constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFFull - (64ull << 20);
// What members in flight may cost: a member being packed holds its file and
// what the encoders make of it (method 11's parse takes about twice the
// file), about this many bytes per byte of the file at the peak, and some
// bookkeeping.
constexpr std::uint64_t kMemoryPerByte = 3;
// Counted for each member on top of its bytes, so that even empty files weigh something against
// the budget.
constexpr std::uint64_t kMemoryPerMember = 4096;
// 200 MiB, 209,715,200 bytes. A member of the largest size, 30,081,023 bytes, weighs 90,247,165
// while it is packed, so two of them fit and a third does not.
constexpr std::uint64_t kMemoryBudget = 200ull << 20;
// 1 MiB. Setting the threshold by hand also stops glibc from raising it by itself when large
// mapped blocks are freed.
constexpr int kOwnMapping = 1 << 20;

// The parsed command line. The parser fills it through references to these fields, and run_add
// reads it later. At most one of comment and comment_file is given, and jobs stays 0 unless -j
// sets it.
struct AddOptions {
  std::string archive;
  std::vector<std::string> paths;
  std::string method = "best";
  int level = 1;
  bool with_paths = false;
  std::string directory;
  bool dos_names = false;
  bool names_in_comment = false;
  std::string comment;
  std::string comment_file;
  std::vector<std::string> member_comments;
  unsigned jobs = 0;
};

// What pack_one hands to the step that writes the archive. The header's packed size is the size of
// data, so the two must be written together unchanged. The warning travels along and is printed
// when the member's turn comes.
struct PackedMember {
  archive::HEADERTYPE header{};
  std::vector<std::uint8_t> data;  // what follows the header: the packed bytes, or the file itself
  std::string warning;
};

// The option's own check admits four words only, so the fall-through stands for "best".
MethodChoice choice_of(const std::string& method) {
  if (method == "2") return MethodChoice::kStored;
  if (method == "10") return MethodChoice::k10;
  if (method == "11") return MethodChoice::k11;
  return MethodChoice::kBest;
}

// NAME of --member-comment as members are named: upper case, backslashes.
std::string member_key(std::string text) {
  // Only ASCII letters change; bytes from 80h up stay as they are. "docs/a.txt" becomes
  // "DOCS\A.TXT".
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return text;
}

// The parameter what names the source of the text and opens the error message. Text from the
// command line cannot contain a NUL, so in practice the check matters for -F.
void check_comment(const std::string& text, const std::string& what) {
  if (text.find('\0') != std::string::npos) {
    throw std::runtime_error(what + ": a comment may not hold a NUL byte, which would end it when shown");
  }
}

// An empty result, from no option or from an empty file, means that run_add writes no comment
// record unless it adds the list of made names.
std::string archive_comment(const AddOptions& o) {
  if (o.comment_file.empty()) {
    check_comment(o.comment, "-c");
    return o.comment;
  }
  const std::vector<std::uint8_t> bytes = read_file(o.comment_file);
  std::string text(bytes.begin(), bytes.end());
  check_comment(text, shown_host(o.comment_file));
  return text;
}

// Member comments by member index, from NAME=TEXT: NAME is the member's
// name or, for members with a stored path, its path and name.
std::map<std::size_t, std::vector<std::string>> member_comments(const AddOptions& o,
                                                                const std::vector<InputFile>& files) {
  std::map<std::size_t, std::vector<std::string>> by_member;
  for (const std::string& spec : o.member_comments) {
    // The first equals sign splits, so TEXT may hold more of them: "A.TXT=x=1" gives the name
    // A.TXT and the text "x=1". An empty NAME is refused, an empty TEXT is not.
    const std::size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw std::runtime_error("--member-comment " + shown_host(spec) + ": give it as NAME=TEXT");
    }
    const std::string key = member_key(spec.substr(0, eq));
    const std::string text = spec.substr(eq + 1);
    check_comment(text, "--member-comment " + shown_host(key));
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The stored path ends in a backslash, so plain joining gives "SUB\A.TXT". A member without
      // a path passes both tests but is still entered once.
      if (files[i].name == key || files[i].stored_path + files[i].name == key) hits.push_back(i);
    }
    if (hits.empty()) throw std::runtime_error("--member-comment: no member named " + shown_host(key));
    // A bare name may fit members of several folders; the comment is refused rather than attached
    // to the first of them.
    if (hits.size() > 1) {
      throw std::runtime_error("--member-comment: several members are named " + shown_host(key) +
                               "; give the stored path too, as in SUB\\" + shown_host(key));
    }
    // Several comments for one member keep their command-line order, which is also the order of
    // their records.
    by_member[hits.front()].push_back(text);
  }
  return by_member;
}

void refuse_duplicates(const std::vector<InputFile>& files, bool with_paths) {
  std::map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string key = files[i].stored_path + files[i].name;
    // On a clash emplace leaves the earlier entry in place, so it->second is the first file with
    // this key and the message can name both.
    const auto [it, fresh] = seen.emplace(key, i);
    if (!fresh) {
      throw std::runtime_error(
          shown_host(files[it->second].shown_path) + " and " + shown_host(files[i].shown_path) +
          " would both be the member " + shown_archive(key) +
          (with_paths ? "; give them from different folders, or rename one"
                      : "; -p stores each member's folder and keeps them apart"));
    }
  }
}

// Reads, packs and describes one member. It is run by the workers, so it writes only to its own
// locals, the caller's state buffer and the shared progress. Failures while packing are thrown
// again with the file's path in front, since the encoders see only bytes.
PackedMember pack_one(const InputFile& file, int base, MethodChoice choice, int level, std::uint8_t* state,
                      Progress& progress) {
  struct stat st {};
  std::vector<std::uint8_t> data;
  try {
    // Besides the bytes this fills st, from which the member's time stamp is taken below.
    data = read_regular(base, file.host_path, file.via_link, archive::kMaxUnpacked, st, file.shown_path);
  } catch (const TooLarge& e) {
    throw std::runtime_error(shown_host(file.shown_path) + ": " + std::to_string(e.size) +
                             " bytes, more than the 30,081,023 a member may hold");
  }
  Packing packing;
  try {
    packing = pack_member(data, choice, level, state, [&](std::uint64_t bytes) { progress.add_bytes(bytes); });
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(shown_host(file.shown_path) + ": " + e.what());
  }
  archive::MemberInfo info;
  info.name = file.name;
  info.method = packing.method;
  info.stamp = archive::dos_stamp_from_host(st.st_mtime);
  // The checksum and the size describe the unpacked file, so both must be taken before data is
  // moved away below.
  info.crc = archive::UPDATECRC(0, data.data(), data.size());
  info.unpacked_size = static_cast<std::uint32_t>(data.size());
  PackedMember m;
  const bool stored = packing.method == archive::kMethodStored;
  m.data = stored ? std::move(data) : std::move(packing.packed);
  // Built last, because the packed size it records is that of m.data after the move.
  m.header = archive::make_header(info, static_cast<std::uint32_t>(m.data.size()));
  if (!packing.warning.empty()) m.warning = shown_host(file.shown_path) + ": " + packing.warning;
  return m;
}

// Writes one extended record, a fixed header and then the text without a terminator; the length
// alone tells where it ends. An empty text gives a header with length 0.
void write_record(ReplacingFile& out, std::uint8_t type, std::uint16_t number, const std::string& text) {
  archive::EXTHEADERTYPE e{};
  e.set_marker(archive::kExtMarker);
  e.set_type(type);
  e.set_file_number(number);
  e.set_length(static_cast<std::uint32_t>(text.size()));
  out.write(e.raw);
  out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The folder that -C names, open, or the current folder.
class BaseFolder {
 public:
  explicit BaseFolder(const std::string& path) {
    if (path.empty()) return;
    // O_DIRECTORY makes the open fail on anything but a folder. If the constructor throws, the
    // destructor does not run, so a failed descriptor is never closed.
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      throw std::runtime_error("-C " + shown_host(path) + ": cannot open the folder: " + std::strerror(errno));
    }
  }
  ~BaseFolder() {
    // AT_FDCWD is a marker for the current folder and not an open descriptor, so it must not be
    // closed.
    if (fd_ != AT_FDCWD) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  BaseFolder(const BaseFolder&) = delete;
  BaseFolder& operator=(const BaseFolder&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = AT_FDCWD;
};

// Everything that can be refused from the options and the list of files is checked before the
// output is opened. Then come the members, the end marker, the extended records and the commit.
// Errors leave as exceptions, so the only value returned is kExitOk.
int run_add(const AddOptions& o) {
  const MethodChoice choice = choice_of(o.method);
  std::string comment = archive_comment(o);
  // Buffers of a member's size go straight to the system and back, so that
  // what one worker has freed is not kept resident in its thread's heap
  // while others grow theirs.
  mallopt(M_MMAP_THRESHOLD, kOwnMapping);

  // Must outlive the packing: the collector and the workers use its descriptor by number.
  const BaseFolder base(o.directory);
  InputOptions input;
  input.with_paths = o.with_paths;
  input.dos_names = o.dos_names;
  input.base = base.get();
  input.base_shown = o.directory;
  struct stat existing {};
  // The archive may lie inside a folder being packed, as in "packer a out.arc .". Its device and
  // inode identify it under whatever path the collector meets it. The name is looked up from the
  // current folder, not from -C.
  const bool replacing = stat(o.archive.c_str(), &existing) == 0;
  if (replacing) {
    input.exclude_valid = true;
    input.exclude_device = existing.st_dev;
    input.exclude_inode = existing.st_ino;
  }
  const Inputs inputs = collect_inputs(o.paths, input);
  const std::vector<InputFile>& files = inputs.files;
  for (const std::string& w : inputs.warnings) std::fprintf(stderr, "packer: %s\n", w.c_str());
  if (files.empty()) {
    throw std::runtime_error("nothing to add; " +
                             (replacing ? shown_host(o.archive) + " is left as it was" : "no archive written"));
  }
  // Keeps the file numbers below, index plus 1, within 1 to FFFEh, so the cast to 16 bits loses
  // nothing.
  if (files.size() > kMaxMembers) {
    throw std::runtime_error(std::to_string(files.size()) + " files, more than the " + std::to_string(kMaxMembers) +
                             " members an archive may hold");
  }
  refuse_duplicates(files, o.with_paths);
  const auto comments = member_comments(o, files);
  if (o.names_in_comment && !inputs.names_made.empty()) {
    // Starts the list on a line of its own: "Hello" becomes "Hello", a line end, then the heading.
    // A comment that already ends in a line feed gets no second one.
    if (!comment.empty() && comment.back() != '\n') comment += "\r\n";
    comment += "Names made for DOS:\r\n";
    for (const std::string& line : inputs.names_made) comment += "  " + line + "\r\n";
  }

  std::uint64_t total_bytes = 0;
  // These are the sizes seen when the files were collected. They serve the progress display and
  // the budget; the headers use the bytes really read.
  for (const InputFile& f : files) total_bytes += f.size;

  ReplacingFile out(o.archive);
  const unsigned threads = o.jobs != 0 ? o.jobs : worker_count(files.size());
  // One buffer per worker, picked by the worker's number, so that no two members being packed
  // share one.
  std::vector<std::vector<std::uint8_t>> states(threads, std::vector<std::uint8_t>(decoders::kStateSize));
  Progress progress("packing", files.size(), total_bytes);
  std::uint64_t unpacked_total = 0;
  // A member weighs what packing it takes, then what its packed bytes take
  // while they wait for their turn.
  std::vector<std::uint64_t> packed_size(files.size());
  Budget budget;
  const std::uint64_t per_byte = choice == MethodChoice::kStored ? 1 : kMemoryPerByte;  // stored: the file alone
  // With "best", a file of 1,000,000 bytes weighs 3,004,096 while it is packed; if it shrinks to
  // 400,000, it weighs 404,096 while it waits.
  budget.weight = [&](std::size_t i) { return per_byte * files[i].size + kMemoryPerMember; };
  budget.kept = [&](std::size_t i) { return packed_size[i] + kMemoryPerMember; };
  budget.limit = kMemoryBudget;
  run_in_order<PackedMember>(
      files.size(), threads, 2 * std::size_t{threads},
      [&](std::size_t i, unsigned t) {
        PackedMember m = pack_one(files[i], base.get(), choice, o.level, states[t].data(), progress);
        // Set before the member is handed over, because budget.kept reads it. The vector has its
        // full length from the start and each call writes only its own element, so workers need no
        // lock here.
        packed_size[i] = m.data.size();
        return m;
      },
      [&](std::size_t, PackedMember& m) {
        if (!m.warning.empty()) {
          // Takes the progress display off the terminal first, so that the warning does not run
          // into it.
          progress.clear();
          std::fprintf(stderr, "packer: %s\n", m.warning.c_str());
        }
        // Tested before the member is written, with its header counted in. The throw skips the
        // commit below.
        if (out.size() + archive::HEADERTYPE::kSize + m.data.size() > kMaxArchiveSize) {
          throw std::runtime_error(shown_host(o.archive) +
                                   ": the archive would outgrow the 4 GiB its offsets can reach");
        }
        out.write(m.header.raw);
        out.write(m.data);
        unpacked_total += m.header.unpacked_size();
        // The bytes were already reported through add_bytes during packing, so only the member
        // itself is counted here.
        progress.advance(0);
      },
      [&] { progress.tick(); }, budget);
  progress.clear();

  // Ends the entries; the extended records must come after it, since a reader looks for them
  // behind this marker.
  const std::uint8_t end_marker[2] = {archive::kEntryMarker, archive::kMethodEnd};
  out.write(end_marker);
  if (!comment.empty()) write_record(out, archive::kExtComment, 0, comment);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Members were written in index order, so index 0 is the first entry header and has number 1.
    // Number 0 belongs to the archive comment.
    const auto number = static_cast<std::uint16_t>(i + 1);
    if (const auto it = comments.find(i); it != comments.end()) {
      for (const std::string& text : it->second) write_record(out, archive::kExtComment, number, text);
    }
    // Written for every member, with length 0 when no path is stored.
    write_record(out, archive::kExtPath, number, files[i].stored_path);
  }
  const std::uint8_t records_end[2] = {archive::kExtMarker, archive::kExtEnd};
  out.write(records_end);
  const std::uint64_t archive_size = out.size();
  // Comes after the last write, since only a complete archive may be put in place. Any exception
  // above passes this line by.
  out.commit(false);

  // Printed only after the commit, so standard output never reports an archive that was not
  // finished.
  if (!inputs.names_made.empty()) {
    std::printf("Names made for DOS:\n");
    for (const std::string& line : inputs.names_made) std::printf("  %s\n", line.c_str());
  }
  std::printf("%s: %zu members, %llu bytes packed to %llu\n", shown_host(o.archive).c_str(), files.size(),
              static_cast<unsigned long long>(unpacked_total), static_cast<unsigned long long>(archive_size));
  return kExitOk;
}

}  // namespace

void add_command_add(CLI::App& app, Action& action) {
  // Shared ownership, because the parser writes to these fields and the action reads them after
  // this function has returned. The lambdas' copies of the pointer keep them alive.
  auto o = std::make_shared<AddOptions>();
  CLI::App* a = app.add_subcommand("a", "Create or replace ARCHIVE with the files and folders given");
  a->add_option("ARCHIVE", o->archive, "Archive to write (put in place only once it is complete)")->required();
  a->add_option("PATH", o->paths, "Files, and folders taken with everything below them in sorted order")
      ->required();
  a->add_option("-m,--method", o->method,
                "best (the default): whichever of 2, 10 and 11 is smallest; 2 stored; 10 or 11 that method")
      ->check(CLI::IsMember({"best", "2", "10", "11"}));
  a->add_option("--level", o->level,
                "Method 11's effort, 1 to 9: 1 (the default) parses lazily and fast; 2 to 9 parse near-optimally "
                "in more passes each, for smaller members at about a fifth of the speed or less")
      ->check(CLI::Range(1, encoders::kMaxLevel11));
  a->add_flag("-p,--paths", o->with_paths,
              "Store each member's path as given (docs/sub/a.txt as DOCS\\SUB\\), less a leading / and .. "
              "parts; otherwise empty paths");
  a->add_option("-C,--directory", o->directory,
                "Read the PATHs in folder DIR (ARCHIVE and -F stay where they are): -C docs . packs what docs "
                "holds without its name")
      ->type_name("DIR");
  auto* dos = a->add_flag("--dos-names", o->dos_names,
                          "Make short DOS names (LONGNA~1.TXT) for names that do not fit 8.3, and print them");
  a->add_flag("--names-in-comment", o->names_in_comment, "Also keep the names made in the archive comment")
      ->needs(dos);
  auto* c = a->add_option("-c,--comment", o->comment, "Archive comment, shown before extraction");
  auto* cf = a->add_option("-F,--comment-file", o->comment_file,
                           "Archive comment from FILE, byte for byte (this was -C, which now names the folder "
                           "to read PATHs in)")
                 ->type_name("FILE");
  c->excludes(cf);
  // An option bound to a vector would otherwise take the words that follow as further values and
  // swallow the PATHs; one value per use leaves those alone.
  a->add_option("--member-comment", o->member_comments,
                "A comment shown before member NAME (SUB\\NAME with -p); one NAME=TEXT each time, may be repeated")
      ->expected(1)
      ->allow_extra_args(false)
      ->type_name("NAME=TEXT");
  // The range excludes 0, so a 0 in jobs can only mean that the option was not given.
  a->add_option("-j,--jobs", o->jobs, "Threads to pack with (default: one per core)")->check(CLI::Range(1, 1024));
  a->footer("Example: packer a -p -C product -c \"NEV 4.10\" NEV.ARC .");
  // The callback, run during parsing, only stores the work in action; packing starts when the
  // caller invokes it. The reference to action must therefore still be valid when the command line
  // is parsed.
  a->callback([o, &action] { action = [o] { return run_add(*o); }; });
}

}  // namespace packer
