// packer l ARCHIVE: one line per member (name, method, packed and unpacked
// size, ratio, date, time, CRC-16, stored path), the totals, and the
// comments, each under what it belongs to.
#include <cstdio>
#include <memory>
#include <string>

#include "expander/archive/dostime.h"
#include "packer/archive_report.h"
#include "packer/commands.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

// Whole percent, rounded to nearest by adding half the divisor first: 2 packed of 3 unpacked gives
// (200 + 1) / 3 = 67, where plain division would give 66. An unpacked size of zero gives "-" and
// so never reaches the division.
std::string ratio(std::uint64_t packed, std::uint64_t unpacked) {
  if (unpacked == 0) return "-";
  return std::to_string((packed * 100 + unpacked / 2) / unpacked) + "%";
}

// Works from the headers and comments alone: no member is decoded, so the CRC shown is the one the
// header states, not one that has been verified.
int run_list(const std::string& path) {
  const OpenedArchive archive(path);
  const Contents& contents = archive.contents;
  std::printf("%s: %s, %zu members\n", shown_host(path).c_str(), placement_text(archive.where).c_str(),
              contents.members.size());
  for (const Comment& c : contents.archive_comments) {
    std::printf("Comment:\n");
    print_comment(archive.file, c, "  ");
  }
  std::printf("%-12s  %6s  %10s  %10s  %5s  %-10s  %-8s  %-4s  %s\n", "Name", "Method", "Packed", "Unpacked", "Ratio",
              "Date", "Time", "CRC", "Path");
  // Summed in 64 bits, since the members' sizes are 32-bit values and their sum can pass that
  // range.
  std::uint64_t packed_total = 0;
  std::uint64_t unpacked_total = 0;
  for (const Member& m : contents.members) {
    const archive::HEADERTYPE& h = m.header;
    const archive::CivilTime t = archive::unpack_dos_stamp({h.date(), h.time()});
    std::printf("%-12s  %6u  %10u  %10u  %5s  %04d-%02d-%02d  %02d:%02d:%02d  %04X  %s\n",
                shown_archive(m.name).c_str(), h.method(), h.packed_size(), h.unpacked_size(),
                ratio(h.packed_size(), h.unpacked_size()).c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second,
                h.crc(), shown_archive(m.stored_path).c_str());
    for (const Comment& c : m.comments) print_comment(archive.file, c, "    | ");
    packed_total += h.packed_size();
    unpacked_total += h.unpacked_size();
  }
  // Count and word are joined into one string first, so that the padding to the 12-character name
  // column covers both.
  std::printf("%-12s  %6s  %10llu  %10llu  %5s\n", (std::to_string(contents.members.size()) + " members").c_str(), "",
              static_cast<unsigned long long>(packed_total), static_cast<unsigned long long>(unpacked_total),
              ratio(packed_total, unpacked_total).c_str());
  // Damage is reported after the table and turns the exit code to 1, though the listing has been
  // printed in full.
  return report_problems(path, contents) ? kExitMemberFailed : kExitOk;
}

}  // namespace

void add_command_list(CLI::App& app, Action& action) {
  auto path = std::make_shared<std::string>();
  CLI::App* l = app.add_subcommand("l", "List the members of ARCHIVE (plain or self-extracting)");
  l->add_option("ARCHIVE", *path, "Archive or self-extracting file")->required();
  l->footer("Ratio is the packed size as a share of the unpacked size.\nExample: packer l FRNEV041.EXE");
  // The callback holds a share of path, so the string that the parser fills outlives this
  // function. action is held by reference and must still exist when the command line is parsed.
  l->callback([path, &action] { action = [path] { return run_list(*path); }; });
}

}  // namespace packer
