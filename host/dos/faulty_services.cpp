/*
 * Stands before an inner service and answers some creations, reads and writes itself with a chosen
 * fault, counting down the remaining room by the bytes the inner service reports, not by those
 * asked for.
 */
#include "host/dos/faulty_services.h"

#include <algorithm>

namespace dos {
namespace {

// No name boundary is required: "a.txt" also matches "DATA.TXT". Only the letters A to Z are
// folded.
bool ends_with_name(std::string_view path, std::string_view name) {
  if (name.size() > path.size()) return false;
  const std::string_view tail = path.substr(path.size() - name.size());
  return std::equal(tail.begin(), tail.end(), name.begin(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

Result<Handle> FaultyServices::create(std::string_view path, std::uint8_t attributes) {
  if (create_error_ != kOk && ends_with_name(path, create_name_)) return {0, create_error_};
  return inner_.create(path, attributes);
}

Result<Handle> FaultyServices::create_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) {
  obstacle = Obstacle::kNone;
  if (create_error_ != kOk && ends_with_name(relative, create_name_)) return {0, create_error_};
  return inner_.create_beneath(tree, relative, obstacle);
}

Result<std::uint16_t> FaultyServices::read(Handle handle, void* buffer, std::uint16_t count) {
  if (reads_failed_) return {0, read_error_};
  const auto result = inner_.read(handle, buffer, count);
  if (!result.ok() || read_room_ == kNever) return result;
  // With room for 100, a read that brings 60 leaves 40 and a second 60 fails, though the inner
  // read has taken place by then.
  if (result.value > read_room_) {
    reads_failed_ = true;
    return {0, read_error_};
  }
  read_room_ -= result.value;
  return result;
}

Result<std::uint16_t> FaultyServices::write(Handle handle, const void* buffer, std::uint16_t count) {
  const auto room = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, write_room_));
  // A full disk must not pass a count of 0 on, which in DOS sets the file's length at the current
  // position.
  if (room == 0 && count > 0) return {0, kOk};
  const auto result = inner_.write(handle, buffer, room);
  if (result.ok()) {
    written_ += result.value;
    if (write_room_ != kNever) write_room_ -= result.value;
  }
  return result;
}

}  // namespace dos
