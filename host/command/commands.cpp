/*
 * Carries out the copying and the deleting of a single file. Both commands first sort their words
 * into paths and switches, refuse what they cannot do with a message and 1, and return 0 on
 * success. File contents, creation and removal go through the DOS services, while host calls on
 * the translated path tell whether two names mean one file and carry over time stamp and
 * permissions.
 */
#include "host/command/commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

namespace command {
namespace {

// Must fit the 16-bit counts of the DOS read and write calls.
constexpr std::uint16_t kBlock = 32768;

// The write fault reads as a full disk because copy_file reports a short write under that code.
std::string text_of(std::uint16_t error) {
  switch (error) {
    case dos::kFileNotFound:
      return "File not found";
    case dos::kPathNotFound:
      return "Path not found";
    case dos::kTooManyOpenFiles:
      return "Too many open files";
    case dos::kAccessDenied:
      return "Access denied";
    case dos::kInvalidDrive:
      return "Invalid drive";
    case dos::kReadFault:
      return "Read fault";
    case dos::kWriteFault:
      return "Insufficient disk space";
    case dos::kCriticalErrorBase:
      return "Write protect error";
    case dos::kDriveNotReady:
      return "Drive not ready";
    default:
      return "Error " + std::to_string(error);
  }
}

bool has_wildcard(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

// "C:\A\B.TXT" and "C:B.TXT" both give "B.TXT"; a path that ends in a separator gives an empty
// name.
std::string name_part(std::string_view path) {
  const auto cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The operands, without the switches that change nothing for one binary
// file (/A is refused: it would end the copy at the first Ctrl-Z).
bool operands(const std::vector<std::string>& words, std::vector<std::string>& paths, Messages& out) {
  for (const auto& word : words) {
    if (word.size() == 2 && word[0] == '/' && std::string_view("BbVvYy").find(word[1]) != std::string_view::npos) {
      continue;
    }
    // Every other word with a leading slash counts as a switch, so a path written as "/tmp/x" is
    // refused here. The paths gathered so far are then incomplete, and callers must stop on false.
    if (!word.empty() && word[0] == '/') {
      out.line("Invalid switch - " + word);
      return false;
    }
    paths.push_back(word);
  }
  return true;
}

}  // namespace

void Messages::line(std::string_view text) {
  if (quiet_) return;
  for (const char c : text) dos_.put_char(static_cast<std::uint8_t>(c));
  dos_.put_char('\r');
  dos_.put_char('\n');
}

int copy_file(dos::HostServices& dos, const std::vector<std::string>& words, Messages& out) {
  std::vector<std::string> paths;
  if (!operands(words, paths, out)) return 1;
  if (paths.size() != 2) {
    out.line(paths.size() < 2 ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  const std::string& source = paths[0];
  std::string target = paths[1];
  if (has_wildcard(source) || has_wildcard(target) || source.find('+') != std::string::npos) {
    out.line("Wildcards and joined files are not carried out by this interpreter");
    return 1;
  }
  const auto from = dos.host_path(source);
  struct stat source_stat;
  // The host path is used only when the translation succeeded. Directories and devices are
  // refused, and source_stat is kept for the identity check and for the stamp and mode at the end.
  if (!from.ok() || ::stat(from.value.c_str(), &source_stat) != 0 || !S_ISREG(source_stat.st_mode)) {
    out.line((from.ok() || from.error == dos::kFileNotFound ? "File not found" : text_of(from.error)) +
             " - " + source);
    return 1;
  }
  const auto target_attributes = dos.get_attributes(target);
  // The target must not be empty here; parse_command_line yields no empty words. A directory, or a
  // name ending in a separator or colon, takes the source's name: C:\A.TXT copied to the directory
  // OUT becomes OUT\A.TXT.
  if (target.back() == '\\' || target.back() == '/' || target.back() == ':' ||
      (target_attributes.ok() && (target_attributes.value & dos::kDirectory))) {
    if (target.back() != '\\' && target.back() != '/' && target.back() != ':') target += '\\';
    target += name_part(source);
  }
  // A copy onto itself would truncate the file before reading it.
  const auto to = dos.host_path(target);
  struct stat target_stat;
  // Device and inode are compared rather than names, so that another spelling or a link to the
  // same file is caught too. A target that cannot be found yet is no obstacle.
  if (to.ok() && ::stat(to.value.c_str(), &target_stat) == 0 &&
      target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
    out.line("File cannot be copied onto itself");
    return 1;
  }

  // The source is opened before the target is created, so that a source that cannot be opened
  // leaves an existing target untouched.
  const auto in = dos.open(source, 0);
  if (!in.ok()) {
    out.line(text_of(in.error) + " - " + source);
    return 1;
  }
  const auto created = dos.create(target, 0);
  if (!created.ok()) {
    dos.close(in.value);
    out.line(text_of(created.error) + " - " + target);
    return 1;
  }
  std::uint16_t error = dos::kOk;
  std::array<char, kBlock> buffer;
  // A file of 40000 bytes takes reads of 32768, 7232 and 0 bytes; the empty read ends the loop
  // with error still kOk.
  for (;;) {
    const auto got = dos.read(in.value, buffer.data(), kBlock);
    if (!got.ok()) {
      error = got.error;
      break;
    }
    if (got.value == 0) break;
    const auto put = dos.write(created.value, buffer.data(), got.value);
    // A write that succeeds but takes fewer bytes than were read means the disk is full, and is
    // turned into an error so that the copy does not pass for complete.
    if (!put.ok() || put.value != got.value) {
      error = put.ok() ? std::uint16_t{dos::kWriteFault} : put.error;
      break;
    }
  }
  // Both handles are closed on success and failure alike, before the target is removed or stamped.
  dos.close(in.value);
  dos.close(created.value);
  // The path is translated again now that the target has been created, since the earlier
  // translation was allowed to fail.
  const auto written = dos.host_path(target);
  if (error != dos::kOk || !written.ok()) {
    dos.remove(target);  // no half copy is left behind
    out.line(text_of(error != dos::kOk ? error : written.error) + " - " + target);
    return 1;
  }
  // The copy keeps the time stamp, as on DOS, and the permission bits, so
  // that a copied program still runs.
  const timespec times[2] = {{0, UTIME_OMIT}, source_stat.st_mtim};
  ::utimensat(AT_FDCWD, written.value.c_str(), times, 0);
  ::chmod(written.value.c_str(), source_stat.st_mode & 0777);
  out.line("        1 file(s) copied");
  return 0;
}

int delete_file(dos::HostServices& dos, const std::vector<std::string>& words, Messages& out) {
  std::vector<std::string> paths;
  if (!operands(words, paths, out)) return 1;
  if (paths.size() != 1) {
    out.line(paths.empty() ? "Required parameter missing" : "Too many parameters");
    return 1;
  }
  if (has_wildcard(paths[0])) {
    out.line("Wildcards are not carried out by this interpreter");
    return 1;
  }
  // Success prints nothing; only a failure is reported, with the path as it was given.
  const std::uint16_t error = dos.remove(paths[0]);
  if (error != dos::kOk) {
    out.line(text_of(error) + " - " + paths[0]);
    return 1;
  }
  return 0;
}

}  // namespace command
