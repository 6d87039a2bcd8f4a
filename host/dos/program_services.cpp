/*
 * Keeps the outcome of DOS calls between calls: the directory operations store theirs in pending_,
 * which io_result hands over and resets, while exec uses dos_error_ alone and so neither heeds nor
 * disturbs a pending result.
 */
#include "host/dos/program_services.h"

namespace dos {

void ProgramServices::change_directory(std::string_view path) {
  if (pending_ != kOk || path.empty()) return;
  if (path.size() >= 2 && path[1] == ':') {
    // Setting bit 20h folds the case, so "C:" and "c:" both select drive 2.
    const char letter = static_cast<char>(path[0] | 0x20);
    if (letter < 'a' || letter > 'z' ||
        dos_.select_drive(static_cast<std::uint8_t>(letter - 'a')) != kOk) {
      pending_ = kInvalidDrive;
      return;
    }
    if (path.size() == 2) return;
  }
  pending_ = dos_.change_directory(path);
}

void ProgramServices::make_directory(std::string_view path) {
  if (pending_ != kOk) return;
  pending_ = dos_.make_directory(path);
}

std::uint16_t ProgramServices::io_result() {
  const std::uint16_t result = pending_;
  pending_ = kOk;
  return result;
}

void ProgramServices::exec(std::string_view path, std::string_view tail) {
  dos_error_ = dos_.exec(path.substr(0, kMaxProgramPath), tail.substr(0, kMaxCommandTail));
}

std::string ProgramServices::program_path() {
  const auto path = dos_.own_path();
  return path.ok() ? path.value : std::string();
}

}  // namespace dos
