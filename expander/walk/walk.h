// The walk over an archive, written once for the expander and the packer:
// the entry headers with their recovery after damage, the quiet first pass,
// and the extended records read in step on a second reader.  What it meets
// goes to Events; it reads only through Reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/archive/header.h"
#include "expander/walk/events.h"
#include "expander/walk/reader.h"

namespace walk {

using archive::EXTHEADERTYPE;
using archive::HEADERTYPE;

inline constexpr std::size_t kStoredPathSize = 80;  // 79 characters and the NUL

// The reader's state, under the names the expander has always given it.
struct WalkState {
  HEADERTYPE HEADER{};
  EXTHEADERTYPE EXTHEADER{};  // the record due next; file number FFFFh when none is left
  std::uint16_t MEMBERNO = 0;
  char STOREDPATH[kStoredPathSize] = {};
  bool QUIET = false;
  std::uint32_t HEADERPOS = 0;
  std::uint32_t record_at = 0;  // file position of EXTHEADER
  bool records_stuck = false;  // a record came due late: told once, and nothing behind it is handled
  bool records_seen = false;   // a record header was read: records that stop at the end of the file
                               // without their FEh 00h after it were cut
};

class ArchiveWalk {
 public:
  // buffer (size bytes, at least 2) takes comment text a piece at a time.
  ArchiveWalk(WalkState& state, Events& events, std::uint8_t* buffer, std::uint16_t size)
      : s_(state), events_(events), buffer_(buffer), size_(size) {}

  // The first pass over the entries from first's position, quiet; first
  // then reads the extended records.  Then the archive comment.  Gives
  // false when the run is to end at once.
  bool PREWALK(Reader& first);

  // The member walk from start on entries, with the records on records
  // (the reader PREWALK was given): Events::member for every member.
  void WALKMEMBERS(Reader& entries, Reader& records, std::uint32_t start);

 private:
  bool READHEADER(Reader& entries);
  bool scan_for_header(Reader& entries);
  void READEXTHEADER(Reader& records);
  bool DOEXTRECORDS(Reader& records);
  bool read_or_report(Reader& r, void* into, std::uint16_t count, std::uint16_t& got);
  bool skip_record_data(Reader& records, std::uint32_t count);
  void no_records_left();

  WalkState& s_;
  Events& events_;
  std::uint8_t* buffer_;
  std::uint16_t size_;
};

}  // namespace walk
