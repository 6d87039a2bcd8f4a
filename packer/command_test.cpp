// packer t ARCHIVE: decodes every member on every core, checks its size and
// CRC-16 against its header, and prints one line per member in archive
// order and a summary.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "packer/archive_report.h"
#include "packer/commands.h"
#include "packer/member_decode.h"
#include "packer/ordered_pool.h"
#include "packer/progress.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

int run_test(const std::string& path) {
  const OpenedArchive archive(path);
  const std::vector<Member>& members = archive.contents.members;
  const unsigned threads = worker_count(members.size());
  // One scratch per worker, picked by the worker's number t, so that two workers never decode into
  // the same buffers.
  std::vector<DecodeScratch> scratch(threads);
  std::uint64_t total = 0;
  for (const Member& m : members) total += m.header.unpacked_size();
  Progress progress("testing", members.size(), total);
  std::size_t failed = 0;
  // The first callback decodes and may run on several workers at once; the second prints and
  // counts, and gets the results in archive order. Anything written to from the first must
  // therefore belong to its worker or its member.
  run_in_order<Checked>(
      members.size(), threads, 4 * std::size_t{threads},
      [&](std::size_t i, unsigned t) { return check_member(archive.file, members[i], scratch[t]); },
      [&](std::size_t i, Checked& c) {
        // The progress display is cleared before a result is printed, so that the two do not share
        // a line.
        progress.clear();
        if (c.verdict == Verdict::kSound) {
          std::printf("OK      %s\n", shown_member(members[i]).c_str());
        } else {
          ++failed;
          std::printf("FAILED  %s: %s\n", shown_member(members[i]).c_str(), c.reason.c_str());
        }
        // A failed member advances by its full stated size too, because total was summed from the
        // same header fields; otherwise the progress would end short of it.
        progress.advance(members[i].header.unpacked_size());
      },
      [&] { progress.tick(); });
  progress.clear();
  // Damage to the archive is kept apart from failed members: with every member sound, a damaged
  // archive still gives exit code 1.
  const bool damaged = report_problems(path, archive.contents);
  if (failed == 0) {
    std::printf("%zu members tested, all sound%s.\n", members.size(), damaged ? ", but the archive is damaged" : "");
  } else {
    std::printf("%zu members tested, %zu failed.\n", members.size(), failed);
  }
  return failed != 0 || damaged ? kExitMemberFailed : kExitOk;
}

}  // namespace

void add_command_test(CLI::App& app, Action& action) {
  auto path = std::make_shared<std::string>();
  CLI::App* t = app.add_subcommand("t", "Decode every member of ARCHIVE and check its CRC-16 and size");
  t->add_option("ARCHIVE", *path, "Archive or self-extracting file")->required();
  t->footer("Exit codes: 0 all sound, 1 a member failed or the archive is damaged, 2 the archive\n"
            "could not be read.\nExample: packer t FRNEV041.EXE");
  t->callback([path, &action] { action = [path] { return run_test(*path); }; });
}

}  // namespace packer
