#include "expander/walk/walk.h"

#include <cstring>

namespace walk {
namespace {

using archive::CHECKHEADER;
using archive::CLEARHEADER;

constexpr std::uint16_t kNoRecords = 0xFFFF;

}  // namespace

void ArchiveWalk::no_records_left() { s_.EXTHEADER.set_file_number(kNoRecords); }

// Reads count bytes; gives false after telling of a DOS error.
bool ArchiveWalk::read_or_report(Reader& r, void* into, std::uint16_t count, std::uint16_t& got) {
  const ReadResult result = r.read(into, count);
  if (result.error != 0) {
    events_.read_error(result.error);
    return false;
  }
  got = result.count;
  return true;
}

// Passes over count bytes of record data.  A length that reaches past the
// last position a file can have is damage: DOS would wrap the position round
// into bytes already read (the same records again, or member data taken for
// records), so nothing is skipped and false says so.
bool ArchiveWalk::skip_record_data(Reader& records, std::uint32_t count) {
  const std::uint32_t here = records.tell();
  if (count > UINT32_MAX - here) {
    events_.damage(Damage::kRecordPastEnd, s_.record_at, 0);
    return false;
  }
  records.seek(here + count);
  return true;
}

// The scan behind a bad header: looks for the next 1Ah that starts a valid
// header, reading a block at a time, as a byte-by-byte scan would.  A
// candidate whose 28 bytes stand in the block is checked there; only one
// that runs past the block's end has them read.  So data full of 1Ah bytes
// cost a read per block, not a read per byte.  A block that cannot be read
// is read again a byte at a time, so that a read error is met (and told)
// only where the byte-by-byte scan would meet it, not ahead of a valid
// header.  Gives true with HEADER filled and the reader right behind it.
bool ArchiveWalk::scan_for_header(Reader& entries) {
  const std::uint32_t start = s_.HEADERPOS;
  std::uint32_t position = start;  // file position of block[0]
  std::uint8_t block[512];
  std::uint16_t want = sizeof block;
  for (;;) {
    std::uint16_t got = 0;
    if (want > 1) {
      const ReadResult r = entries.read(block, want);
      if (r.error != 0) {
        want = 1;
        entries.seek(position);
        continue;
      }
      got = r.count;
    } else if (!read_or_report(entries, block, want, got)) {
      return false;
    }
    if (got == 0) {
      if (!s_.QUIET) events_.damage(Damage::kNoHeaderBehind, start - 1, 0);
      return false;
    }
    std::uint16_t at = 0;  // next byte of the block to look at
    bool read_behind = false;  // a candidate's bytes were read from past the block
    while (!read_behind && at < got) {
      const void* hit = std::memchr(block + at, archive::kEntryMarker, got - at);
      if (hit == nullptr) break;
      at = static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(hit) - block);
      s_.HEADERPOS = position + at + 1;
      CLEARHEADER(s_.HEADER);
      s_.HEADER.set_marker(archive::kEntryMarker);
      if (at + HEADERTYPE::kSize <= got) {
        std::memcpy(s_.HEADER.raw + 1, block + at + 1, HEADERTYPE::kSize - 1);
        if (CHECKHEADER(s_.HEADER)) entries.seek(s_.HEADERPOS + HEADERTYPE::kSize - 1);
      } else {
        entries.seek(s_.HEADERPOS);
        std::uint16_t header_got = 0;
        if (!read_or_report(entries, s_.HEADER.raw + 1, HEADERTYPE::kSize - 1, header_got)) return false;
        read_behind = true;
      }
      if (CHECKHEADER(s_.HEADER)) {
        if (!s_.QUIET) events_.damage(Damage::kSkipped, start - 1, s_.HEADERPOS - start);
        return true;
      }
      ++at;
    }
    // On behind the candidate read from past the block, or behind the block.
    position = read_behind ? s_.HEADERPOS : position + got;
    entries.seek(position);
  }
}

bool ArchiveWalk::READHEADER(Reader& entries) {
  s_.HEADERPOS = entries.tell() + 1;
  CLEARHEADER(s_.HEADER);
  std::uint16_t got = 0;
  if (!read_or_report(entries, s_.HEADER.raw, HEADERTYPE::kSize, got)) return false;
  if (!CHECKHEADER(s_.HEADER)) {
    if (!s_.QUIET) events_.damage(Damage::kBadHeader, s_.HEADERPOS - 1, got);
    entries.seek(s_.HEADERPOS);
    if (!scan_for_header(entries)) return false;
  }
  return s_.HEADER.method() != archive::kMethodEnd;
}

bool ArchiveWalk::PREWALK(Reader& first) {
  s_.QUIET = true;
  while (READHEADER(first)) {
    // The byte after the member's packed data; data that would run past the
    // last file position end the pass as the end of the file does.
    const std::uint32_t behind = s_.HEADERPOS + 28;
    if (s_.HEADER.packed_size() > UINT32_MAX - behind) break;
    first.seek(behind + s_.HEADER.packed_size());
  }
  s_.QUIET = false;
  s_.MEMBERNO = 0;
  // The records start right behind the end marker.  When the pass ended
  // instead in a scan that found no valid header (a damaged end marker, or
  // no end marker at all), they are looked for right behind the first two
  // bytes of the last header looked at, which is where they stand behind a
  // damaged end marker; but the pass stays silent: unless a record header
  // stands there, there are no records and no warning.
  first.seek(s_.HEADERPOS + 1);
  if (!(CHECKHEADER(s_.HEADER) && s_.HEADER.method() == archive::kMethodEnd)) {
    std::uint16_t got = 0;
    if (!read_or_report(first, s_.EXTHEADER.raw, EXTHEADERTYPE::kSize, got) || got < EXTHEADERTYPE::kSize ||
        s_.EXTHEADER.marker() != archive::kExtMarker) {
      no_records_left();
      return DOEXTRECORDS(first);
    }
    first.seek(s_.HEADERPOS + 1);
  }
  READEXTHEADER(first);
  return DOEXTRECORDS(first);
}

void ArchiveWalk::READEXTHEADER(Reader& records) {
  for (;;) {
    s_.record_at = records.tell();
    s_.HEADERPOS = s_.record_at + 1;
    std::uint16_t got = 0;
    if (!read_or_report(records, s_.EXTHEADER.raw, EXTHEADERTYPE::kSize, got)) {
      no_records_left();
      return;
    }
    if (got < EXTHEADERTYPE::kSize) {
      const bool final_end = got >= 2 && s_.EXTHEADER.marker() == archive::kExtMarker &&
                             s_.EXTHEADER.type() == archive::kExtEnd;
      // No record at all behind the end marker is an archive without
      // records; records that stop without their end were cut.
      if (!final_end && (got != 0 || s_.records_seen)) events_.damage(Damage::kRecordsCut, s_.record_at, got);
      no_records_left();
      return;
    }
    s_.records_seen = true;
    if (s_.EXTHEADER.marker() != archive::kExtMarker) break;
    const std::uint8_t type = s_.EXTHEADER.type();
    if (type == archive::kExtEnd) {
      no_records_left();
      return;
    }
    if (type == archive::kExtComment || type == archive::kExtPath) return;
    if (!skip_record_data(records, s_.EXTHEADER.length())) {
      no_records_left();
      return;
    }
  }
  // A damaged record header.  No test tells a true record header from data
  // that looks like one, so no candidate is taken: the rest of the file is
  // read through (a read error there is still told) and no further records
  // are handled.
  events_.damage(Damage::kBadRecord, s_.record_at, 0);
  records.seek(s_.HEADERPOS);
  std::uint8_t block[512];
  std::uint16_t got = 0;
  while (read_or_report(records, block, sizeof block, got) && got != 0) {
  }
  no_records_left();
}

bool ArchiveWalk::DOEXTRECORDS(Reader& records) {
  while (s_.EXTHEADER.file_number() == s_.MEMBERNO && s_.MEMBERNO != kNoRecords) {
    const std::uint16_t number = s_.MEMBERNO;
    std::uint32_t remaining = s_.EXTHEADER.length();
    std::uint16_t got = 0;
    if (s_.EXTHEADER.type() == archive::kExtComment) {
      while (remaining != 0) {
        const std::uint32_t room = size_ - 1u;
        const auto chunk = static_cast<std::uint16_t>(remaining < room ? remaining : room);
        if (!read_or_report(records, buffer_, chunk, got)) {
          ++s_.MEMBERNO;
          return true;
        }
        if (got == 0) {
          events_.damage(Damage::kRecordDataCut, s_.record_at, remaining);
          break;
        }
        remaining -= got;
        events_.comment_text(number, buffer_, got);
      }
      if (!events_.comment_end(number)) return false;
    } else {  // a stored path
      const auto chunk = static_cast<std::uint16_t>(remaining < kStoredPathSize - 1 ? remaining : kStoredPathSize - 1);
      if (!read_or_report(records, s_.STOREDPATH, chunk, got)) {
        s_.STOREDPATH[0] = '\0';
        ++s_.MEMBERNO;
        return true;
      }
      s_.STOREDPATH[got] = '\0';
      if (got < chunk) events_.damage(Damage::kRecordDataCut, s_.record_at, chunk - got);
      events_.stored_path(number);
      if (remaining > got && !skip_record_data(records, remaining - got)) {
        no_records_left();
        break;
      }
    }
    READEXTHEADER(records);
  }
  ++s_.MEMBERNO;
  // A record due for a number already passed stays due for good, and holds
  // back every record behind it.
  const std::uint16_t due = s_.EXTHEADER.file_number();
  if (due != kNoRecords && due < s_.MEMBERNO && !s_.records_stuck) {
    s_.records_stuck = true;
    events_.damage(Damage::kRecordLate, s_.record_at, due);
  }
  return true;
}

void ArchiveWalk::WALKMEMBERS(Reader& entries, Reader& records, std::uint32_t start) {
  std::uint32_t position = start;
  for (;;) {
    entries.seek(position);
    if (!READHEADER(entries)) break;
    s_.STOREDPATH[0] = '\0';
    const std::uint16_t number = s_.MEMBERNO;
    if (!DOEXTRECORDS(records)) return;
    const std::uint32_t data_at = entries.tell();
    position = data_at + s_.HEADER.packed_size();
    if (!events_.member(number, data_at)) return;
    // Data that would run past the last file position end the walk as the
    // end of the file does.
    if (position < data_at) return;
  }
  const std::uint16_t due = s_.EXTHEADER.file_number();
  if (due != kNoRecords && !s_.records_stuck) events_.damage(Damage::kRecordsLeft, s_.record_at, due);
}

}  // namespace walk
