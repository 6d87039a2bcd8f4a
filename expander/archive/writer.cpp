/*
 * Appends archive pieces to one growing byte vector. Headers are first filled in as raw bytes,
 * then they and their data go through add_raw, while the two end markers are pushed directly.
 * Nothing checks the order of the pieces, so the caller must add them in the sequence the archive
 * needs.
 */
#include "expander/archive/writer.h"

#include <cstring>

#include "expander/archive/crc16.h"

namespace archive {

HEADERTYPE make_header(const MemberInfo& info, std::uint32_t packed_size) {
  HEADERTYPE h{};
  h.set_marker(kEntryMarker);
  h.set_method(info.method);
  // At most 12 characters are copied, so the zeroed header keeps a NUL in the 13th byte.
  const std::size_t n = info.name.size() < kNameField - 1 ? info.name.size() : kNameField - 1;
  std::memcpy(h.name(), info.name.data(), n);
  h.set_packed_size(packed_size);
  h.set_date(info.stamp.date);
  h.set_time(info.stamp.time);
  h.set_crc(info.crc);
  h.set_unpacked_size(info.unpacked_size);
  return h;
}

void ArchiveWriter::add_stored(std::string_view name, std::span<const std::uint8_t> data,
                               DosStamp stamp) {
  // Stored data are not packed, so both size fields get data.size().
  MemberInfo info{name, kMethodStored, stamp, UPDATECRC(0, data.data(), data.size()),
                  static_cast<std::uint32_t>(data.size())};
  add_entry(make_header(info, static_cast<std::uint32_t>(data.size())), data);
}

void ArchiveWriter::add_entry(const HEADERTYPE& header, std::span<const std::uint8_t> packed) {
  add_raw(header.raw);
  add_raw(packed);
}

// Two bytes are enough: CHECKHEADER accepts the end method before it looks at the sizes.
void ArchiveWriter::add_end_marker() {
  bytes_.push_back(kEntryMarker);
  bytes_.push_back(kMethodEnd);
}

void ArchiveWriter::add_ext_record(std::uint8_t type, std::uint16_t file_number,
                                   std::span<const std::uint8_t> data) {
  EXTHEADERTYPE e{};
  e.set_marker(kExtMarker);
  e.set_type(type);
  e.set_file_number(file_number);
  e.set_length(static_cast<std::uint32_t>(data.size()));
  add_raw(e.raw);
  add_raw(data);
}

void ArchiveWriter::add_ext_record(std::uint8_t type, std::uint16_t file_number,
                                   std::string_view text) {
  // The record's length is text.size(), with no NUL added.
  add_ext_record(type, file_number,
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ArchiveWriter::add_ext_end() {
  bytes_.push_back(kExtMarker);
  bytes_.push_back(kExtEnd);
}

// The span must not view bytes_ itself, since a vector cannot insert a range of its own elements.
void ArchiveWriter::add_raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

}  // namespace archive
