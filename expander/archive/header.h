// The archive's two record headers, kept as the raw bytes they are on disk
// (so that a short read leaves exactly what was read plus the cleared rest),
// with accessors for their fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/archive/bytes.h"

namespace archive {

inline constexpr std::uint8_t kEntryMarker = 0x1A;
inline constexpr std::uint8_t kExtMarker = 0xFE;

// Entry methods.
inline constexpr std::uint8_t kMethodEnd = 0;
inline constexpr std::uint8_t kMethodStored = 2;
inline constexpr std::uint8_t kMethod10 = 10;
inline constexpr std::uint8_t kMethod11 = 11;

// Extended record types.
inline constexpr std::uint8_t kExtEnd = 0;
inline constexpr std::uint8_t kExtComment = 1;
inline constexpr std::uint8_t kExtPath = 2;

inline constexpr std::size_t kNameField = 13;
// The largest unpacked size a header may announce.
inline constexpr std::uint32_t kMaxUnpacked = 30081023;

// Entry header, 29 bytes.
struct HEADERTYPE {
  static constexpr std::size_t kSize = 29;
  std::uint8_t raw[kSize];

  std::uint8_t marker() const { return raw[0]; }
  std::uint8_t method() const { return raw[1]; }
  const std::uint8_t* name() const { return raw + 2; }  // 13 bytes, NUL-terminated when sound
  std::uint32_t packed_size() const { return load32(raw + 15); }
  std::uint16_t date() const { return load16(raw + 19); }
  std::uint16_t time() const { return load16(raw + 21); }
  std::uint16_t crc() const { return load16(raw + 23); }
  std::uint32_t unpacked_size() const { return load32(raw + 25); }

  void set_marker(std::uint8_t v) { raw[0] = v; }
  void set_method(std::uint8_t v) { raw[1] = v; }
  std::uint8_t* name() { return raw + 2; }
  void set_packed_size(std::uint32_t v) { store32(raw + 15, v); }
  void set_date(std::uint16_t v) { store16(raw + 19, v); }
  void set_time(std::uint16_t v) { store16(raw + 21, v); }
  void set_crc(std::uint16_t v) { store16(raw + 23, v); }
  void set_unpacked_size(std::uint32_t v) { store32(raw + 25, v); }
};

// Extended record header, 8 bytes, followed by length bytes of data.
struct EXTHEADERTYPE {
  static constexpr std::size_t kSize = 8;
  std::uint8_t raw[kSize];

  std::uint8_t marker() const { return raw[0]; }
  std::uint8_t type() const { return raw[1]; }
  std::uint16_t file_number() const { return load16(raw + 2); }
  std::uint32_t length() const { return load32(raw + 4); }

  void set_marker(std::uint8_t v) { raw[0] = v; }
  void set_type(std::uint8_t v) { raw[1] = v; }
  void set_file_number(std::uint16_t v) { store16(raw + 2, v); }
  void set_length(std::uint32_t v) { store32(raw + 4, v); }
};

// Marker 0, method FFh, everything else FFh: a read cut short by the end of
// the file leaves a header that fails the check, unless the bytes read are a
// whole end marker.
void CLEARHEADER(HEADERTYPE& header);

// Whether the header is an end marker or a member header that can be walked.
bool CHECKHEADER(const HEADERTYPE& header);

}  // namespace archive
