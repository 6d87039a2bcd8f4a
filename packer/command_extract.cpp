// packer x [-o DIR] [-p] [-y] ARCHIVE: recreates the members below DIR.
//
// The same rules keep the writes inside DIR as in the expander: a name or a
// stored path with a drive colon, a ".." component, a separator in the name
// or a control character is refused, and no symbolic link below DIR is
// followed.  Questions about existing files are asked first, in archive
// order; then the members are decoded on every core, each a block at a
// time straight into its own new file in its folder, which takes the name
// in archive order and only once the member's CRC-16 and size have been
// checked, so that a member that fails leaves any existing file of its name
// untouched.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "expander/archive/dostime.h"
#include "expander/archive/safety.h"
#include "packer/archive_report.h"
#include "packer/commands.h"
#include "packer/member_decode.h"
#include "packer/ordered_pool.h"
#include "packer/progress.h"
#include "packer/safe_output.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

struct ExtractOptions {
  std::string archive;
  std::string folder = ".";
  bool with_paths = false;
  bool replace = false;
};

struct Plan {
  bool extract = false;
  std::string refusal;   // why the member is not extracted, when it fails
  bool skipped = false;  // the user kept the existing file
  std::vector<std::string> folders;  // below the output folder
  std::string name;
  std::string shown;  // the member's place below DIR, printable, in the archive's form
};

struct Outcome {
  std::string failure;        // empty when written
  bool write_failed = false;  // the failure is the disk's, not the member's
  MemberOutput file;          // the written member, waiting for its turn to take its name
};

// Splits a stored path that SAFEPATH let through into its folders.  The
// expander puts the path in front of the name as it stands, so what follows
// its last separator begins the file's name: it is left in prefix.
std::vector<std::string> folders_of(const char* path, std::string& prefix) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '\0' || archive::is_separator(*p)) {
      if (*p == '\0') {
        prefix = part;
        return parts;
      }
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part.push_back(*p);
    }
  }
}

class Asker {
 public:
  // Whether to replace the existing file shown.
  bool replace(const std::string& shown) {
    if (all_) return true;
    if (none_) return false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s exists; replace it? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      std::fprintf(stderr, "(no answer: kept)\n");
      none_ = true;
      unanswered_ = true;
      return false;
    }
    if (answer == "A" || answer == "all") return all_ = true;
    if (answer == "N" || answer == "none") {
      none_ = true;
      return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes";
  }
  // Whether a question found the input ended: the files it kept were not
  // declined by anyone, so the run does not count as sound.
  bool unanswered() const { return unanswered_; }

 private:
  bool all_ = false;
  bool none_ = false;
  bool unanswered_ = false;
};

Plan plan_member(const Member& m, const ExtractOptions& o, OutputTree& output, std::set<std::string>& planned,
                 Asker& asker) {
  Plan plan;
  plan.shown = shown_member(m);
  if (!can_decode(m.header.method())) {
    plan.refusal = "method " + std::to_string(m.header.method()) + " is not supported";
    return plan;
  }
  const int length = archive::SAFENAME(m.header.name());
  if (length < 0) {
    plan.refusal = "unsafe name, not extracted";
    return plan;
  }
  plan.name.assign(reinterpret_cast<const char*>(m.header.name()), static_cast<std::size_t>(length));
  if (o.with_paths) {
    const char* path = archive::SAFEPATH(m.stored_path.c_str());
    if (path == nullptr) {
      plan.refusal = "unsafe stored path, not extracted";
      return plan;
    }
    std::string prefix;
    plan.folders = folders_of(path, prefix);
    plan.name = prefix + plan.name;
  }
  std::string relative;  // the same place whatever the case, as DOS names go
  std::string shown;
  for (const std::string& f : plan.folders) {
    relative += f + "/";
    shown += f + "\\";
  }
  relative += plan.name;
  for (char& c : relative) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  plan.shown = shown_archive(shown + plan.name);
  bool exists = false;
  try {
    exists = output.exists(plan.folders, plan.name) || planned.count(relative) != 0;
  } catch (const std::runtime_error& e) {
    plan.refusal = std::string(e.what()) + ", not extracted";
    return plan;
  }
  if (exists && !o.replace && !asker.replace(shown_host(o.folder) + ": " + plan.shown)) {
    plan.skipped = true;
    return plan;
  }
  planned.insert(relative);
  plan.extract = true;
  return plan;
}

// Decodes the member straight into its new file, a block at a time.
// The file is begun with the first piece of output (or once an empty
// member proves sound), so that a member that fails before it gives any
// byte never touches the disk.
Outcome extract_one(const ArchiveSource& file, const Member& m, const Plan& plan, OutputTree& output,
                    DecodeScratch& scratch) {
  Outcome out;
  if (!plan.extract) return out;
  try {
    const Checked c = check_member(file, m, scratch, [&](std::span<const std::uint8_t> piece) {
      if (!out.file.active()) out.file = output.begin(plan.folders, plan.name);
      out.file.write(piece);
    });
    if (c.verdict != Verdict::kSound) {
      out.file.discard();
      out.failure = c.reason + ", not extracted";
    } else if (!out.file.active()) {
      out.file = output.begin(plan.folders, plan.name);
    }
  } catch (const UnsafeTarget& e) {
    out.file.discard();
    out.failure = std::string(e.what()) + ", not extracted";
  } catch (const ArchiveError& e) {
    out.file.discard();
    out.failure = e.what();
  } catch (const std::runtime_error& e) {
    out.file.discard();
    out.failure = e.what();
    out.write_failed = true;
  }
  return out;
}

void make_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at == folder.size() || folder[at] == '/') {
      const std::string part = folder.substr(0, at);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        throw std::runtime_error(shown_host(part) + ": cannot make the folder: " + std::strerror(errno));
      }
    }
  }
}

int run_extract(const ExtractOptions& o) {
  const OpenedArchive archive(o.archive);
  const Contents& contents = archive.contents;
  const std::vector<Member>& members = contents.members;

  make_folders(o.folder);
  OutputTree output(o.folder);

  for (const Comment& c : contents.archive_comments) show_comment(archive.file, c);
  std::vector<Plan> plans;
  std::set<std::string> planned;
  Asker asker;
  std::uint64_t total = 0;
  for (const Member& m : members) {
    plans.push_back(plan_member(m, o, output, planned, asker));
    if (plans.back().extract) total += m.header.unpacked_size();
  }

  // Each member in flight holds a block of input and of output and its
  // new file, whatever its size.
  const unsigned threads = worker_count(members.size());
  std::vector<DecodeScratch> scratch(threads);
  Progress progress("extracting", members.size(), total);
  std::size_t extracted = 0, skipped = 0, failed = 0, write_failed = 0;
  run_in_order<Outcome>(
      members.size(), threads, 2 * std::size_t{threads},
      [&](std::size_t i, unsigned t) { return extract_one(archive.file, members[i], plans[i], output, scratch[t]); },
      [&](std::size_t i, Outcome& out) {
        progress.clear();
        const Plan& plan = plans[i];
        for (const Comment& c : members[i].comments) show_comment(archive.file, c);
        std::string failure = plan.refusal.empty() ? out.failure : plan.refusal;
        if (plan.extract && failure.empty()) {
          try {
            out.file.commit(archive::host_time_from_dos({members[i].header.date(), members[i].header.time()}));
          } catch (const std::runtime_error& e) {
            failure = e.what();
            out.write_failed = true;
          }
        }
        if (plan.skipped) {
          ++skipped;
          std::printf("kept       %s (exists)\n", plan.shown.c_str());
        } else if (!failure.empty()) {
          ++failed;
          if (out.write_failed) ++write_failed;
          std::printf("FAILED     %s: %s\n", plan.shown.c_str(), failure.c_str());
        } else {
          ++extracted;
          std::printf("extracted  %s\n", plan.shown.c_str());
        }
        progress.advance(members[i].header.unpacked_size());
      },
      [&] { progress.tick(); });
  progress.clear();
  const bool damaged = report_problems(o.archive, contents);
  std::printf("%zu members: %zu extracted, %zu kept, %zu failed.\n", members.size(), extracted, skipped, failed);
  if (write_failed != 0) return kExitTrouble;
  return failed != 0 || damaged || asker.unanswered() ? kExitMemberFailed : kExitOk;
}

}  // namespace

void add_command_extract(CLI::App& app, Action& action) {
  auto o = std::make_shared<ExtractOptions>();
  CLI::App* x = app.add_subcommand("x", "Extract the members of ARCHIVE (plain or self-extracting)");
  x->add_option("ARCHIVE", o->archive, "Archive or self-extracting file")->required();
  x->add_option("-o,--output", o->folder, "Folder to extract into (default: the current one); made if missing");
  x->add_flag("-p,--paths", o->with_paths, "Recreate the stored paths below the output folder");
  x->add_flag("-y,--yes", o->replace, "Replace existing files without asking");
  x->footer(
      "Nothing is written outside the output folder: unsafe names and paths are refused and\n"
      "no symbolic link below it is followed.  A member that fails its check is not written.\n"
      "Exit codes: 0 all extracted (or kept), 1 a member failed its check or was refused, the\n"
      "archive is damaged, or a question found no input to answer it, 2 a file could not be\n"
      "written (or the archive not read).\n"
      "Example: packer x -o nev -p FRNEV041.EXE");
  x->callback([o, &action] { action = [o] { return run_extract(*o); }; });
}

}  // namespace packer
