// Builds archive bytes piece by piece: entries, the end marker, extended
// records and their end.  The pieces are put down exactly as asked, so that
// besides sound archives, tests can make damaged ones (garbage between
// entries, cut headers, missing markers).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "expander/archive/dostime.h"
#include "expander/archive/header.h"

namespace archive {

struct MemberInfo {
  std::string_view name;  // at most 12 characters; longer names are cut
  std::uint8_t method = kMethodStored;
  DosStamp stamp{};
  std::uint16_t crc = 0;
  std::uint32_t unpacked_size = 0;
};

// A header with the given fields; the packed size is packed.size().
HEADERTYPE make_header(const MemberInfo& info, std::uint32_t packed_size);

class ArchiveWriter {
 public:
  // A stored member: header with the data's CRC-16 and size, then the data.
  void add_stored(std::string_view name, std::span<const std::uint8_t> data, DosStamp stamp);
  // Any header, then packed bytes as given.
  void add_entry(const HEADERTYPE& header, std::span<const std::uint8_t> packed);
  void add_end_marker();
  void add_ext_record(std::uint8_t type, std::uint16_t file_number, std::span<const std::uint8_t> data);
  void add_ext_record(std::uint8_t type, std::uint16_t file_number, std::string_view text);
  void add_ext_end();
  void add_raw(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace archive
