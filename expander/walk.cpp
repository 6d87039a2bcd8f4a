// The walk over the archive: entry headers with their recovery after damage,
// the quiet first pass, and the extended records read in step on the second
// handle.
#include <cstdint>
#include <cstring>

#include "expander/expander.h"

namespace expander {
namespace {

using archive::CHECKHEADER;
using archive::CLEARHEADER;

constexpr std::uint16_t kNoRecords = 0xFFFF;

void no_records_left(Expander& x) { x.EXTHEADER.set_file_number(kNoRecords); }

// Passes over count bytes of record data on EXTHANDLE.  A length that
// reaches past the last position a file can have is damage: DOS would wrap
// the position round into bytes already read (the same records again, or
// member data taken for records), so nothing is skipped and false says so.
bool skip_record_data(Expander& x, std::uint32_t count) {
  const std::uint32_t here = TELL(x, x.EXTHANDLE);
  if (count > UINT32_MAX - here) return false;
  SEEKBY(x, x.EXTHANDLE, count);
  return true;
}

// Reads count bytes; gives false after reporting a DOS error.
bool read_or_report(Expander& x, dos::Handle h, void* into, std::uint16_t count,
                    std::uint16_t& got) {
  const dos::Result<std::uint16_t> r = x.dos.read(h, into, count);
  if (!r.ok()) {
    REPORTERROR(x, r.error);
    return false;
  }
  got = r.value;
  return true;
}

// The scan behind a bad header: looks for the next 1Ah that starts a valid
// header, reading a block at a time and then the candidate's 28 bytes, as a
// byte-by-byte scan would.  A block that cannot be read is read again a byte
// at a time, so that a read error is met (and reported) only where the
// byte-by-byte scan would meet it, not ahead of a valid header.  Gives true
// with HEADER filled and the handle right behind it.
bool scan_for_header(Expander& x) {
  const dos::Handle h = x.ENTRYHANDLE;
  const std::uint32_t start = x.HEADERPOS;
  std::uint32_t position = start;  // next byte to look at
  std::uint8_t block[512];
  std::uint16_t want = sizeof block;
  for (;;) {
    std::uint16_t got = 0;
    if (want > 1) {
      const dos::Result<std::uint16_t> r = x.dos.read(h, block, want);
      if (!r.ok()) {
        want = 1;
        SEEKTO(x, h, position);
        continue;
      }
      got = r.value;
    } else if (!read_or_report(x, h, block, want, got)) {
      return false;
    }
    if (got == 0) return false;
    const void* hit = std::memchr(block, archive::kEntryMarker, got);
    if (hit == nullptr) {
      position += got;
      continue;
    }
    position += static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - block);
    x.HEADERPOS = position + 1;
    SEEKTO(x, h, x.HEADERPOS);
    CLEARHEADER(x.HEADER);
    x.HEADER.set_marker(archive::kEntryMarker);
    if (!read_or_report(x, h, x.HEADER.raw + 1, HEADERTYPE::kSize - 1, got)) return false;
    if (CHECKHEADER(x.HEADER)) {
      if (!x.QUIET) {
        PRINTSTR(x, "Skipped ");
        PRINTNUM(x, x.HEADERPOS - start);
        PRINTLN(x, " bytes.");
      }
      return true;
    }
    position = x.HEADERPOS;
    SEEKTO(x, h, position);
  }
}

}  // namespace

bool READHEADER(Expander& x) {
  x.HEADERPOS = TELL(x, x.ENTRYHANDLE) + 1;
  CLEARHEADER(x.HEADER);
  std::uint16_t got = 0;
  if (!read_or_report(x, x.ENTRYHANDLE, x.HEADER.raw, HEADERTYPE::kSize, got)) return false;
  if (!CHECKHEADER(x.HEADER)) {
    if (!x.QUIET) PRINTLN(x, "Warning!  Encountered bad archive header!");
    SEEKTO(x, x.ENTRYHANDLE, x.HEADERPOS);
    if (!scan_for_header(x)) return false;
  }
  return x.HEADER.method() != archive::kMethodEnd;
}

void PREWALK(Expander& x) {
  x.QUIET = true;
  while (READHEADER(x)) SEEKTO(x, x.ENTRYHANDLE, x.HEADERPOS + 28 + x.HEADER.packed_size());
  x.QUIET = false;
  x.EXTHANDLE = x.ENTRYHANDLE;
  x.MEMBERNO = 0;
  // The records start right behind the end marker.  When the pass ended
  // instead in a scan that found no valid header (a damaged end marker, or
  // no end marker at all), they are looked for right behind the first two
  // bytes of the last header looked at, which is where they stand behind a
  // damaged end marker; but the pass stays silent: unless a record header
  // stands there, there are no records and no warning.
  SEEKTO(x, x.EXTHANDLE, x.HEADERPOS + 1);
  if (!(CHECKHEADER(x.HEADER) && x.HEADER.method() == archive::kMethodEnd)) {
    std::uint16_t got = 0;
    if (!read_or_report(x, x.EXTHANDLE, x.EXTHEADER.raw, EXTHEADERTYPE::kSize, got) ||
        got < EXTHEADERTYPE::kSize || x.EXTHEADER.marker() != archive::kExtMarker) {
      no_records_left(x);
      DOEXTRECORDS(x);
      return;
    }
    SEEKTO(x, x.EXTHANDLE, x.HEADERPOS + 1);
  }
  READEXTHEADER(x);
  DOEXTRECORDS(x);
}

void READEXTHEADER(Expander& x) {
  for (;;) {
    x.HEADERPOS = TELL(x, x.EXTHANDLE) + 1;
    std::uint16_t got = 0;
    if (!read_or_report(x, x.EXTHANDLE, x.EXTHEADER.raw, EXTHEADERTYPE::kSize, got) ||
        got < EXTHEADERTYPE::kSize) {
      no_records_left(x);
      return;
    }
    if (x.EXTHEADER.marker() != archive::kExtMarker) break;
    const std::uint8_t type = x.EXTHEADER.type();
    if (type == archive::kExtEnd) {
      no_records_left(x);
      return;
    }
    if (type == archive::kExtComment || type == archive::kExtPath) return;
    if (!skip_record_data(x, x.EXTHEADER.length())) {
      no_records_left(x);
      return;
    }
  }
  // A damaged record header.  No test tells a true record header from data
  // that looks like one, so no candidate is taken: the rest of the file is
  // read through (a read error there is still reported) and no further
  // records are handled.
  PRINTLN(x, "Warning!  Encountered bad archive header!");
  SEEKTO(x, x.EXTHANDLE, x.HEADERPOS);
  std::uint8_t block[512];
  std::uint16_t got = 0;
  while (read_or_report(x, x.EXTHANDLE, block, sizeof block, got) && got != 0) {
  }
  no_records_left(x);
}

void DOEXTRECORDS(Expander& x) {
  while (x.EXTHEADER.file_number() == x.MEMBERNO && x.MEMBERNO != kNoRecords) {
    std::uint32_t remaining = x.EXTHEADER.length();
    std::uint16_t got = 0;
    if (x.EXTHEADER.type() == archive::kExtComment) {
      while (remaining != 0) {
        const std::uint32_t room = x.INSIZE - 1u;
        const auto chunk = static_cast<std::uint16_t>(remaining < room ? remaining : room);
        if (!read_or_report(x, x.EXTHANDLE, x.INBUF, chunk, got)) {
          ++x.MEMBERNO;
          return;
        }
        if (got == 0) break;
        x.INBUF[got] = 0;
        remaining -= got;
        PRINTSTR(x, reinterpret_cast<const char*>(x.INBUF));
      }
      PRINTSTR(x, "\r\n");
      if (x.EXTHEADER.file_number() == 0 && !x.NOPAUSE) {
        PRINTSTR(x, "Continue?");
        if (!ASKYESNO(x)) {
          x.QUITNOW = true;
          return;
        }
      }
    } else {  // a stored path
      const auto chunk =
          static_cast<std::uint16_t>(remaining < kStoredPathSize - 1 ? remaining : kStoredPathSize - 1);
      if (!read_or_report(x, x.EXTHANDLE, x.STOREDPATH, chunk, got)) {
        x.STOREDPATH[0] = '\0';
        ++x.MEMBERNO;
        return;
      }
      x.STOREDPATH[got] = '\0';
      if (remaining > got && !skip_record_data(x, remaining - got)) {
        no_records_left(x);
        break;
      }
    }
    READEXTHEADER(x);
  }
  ++x.MEMBERNO;
}

void WALKMEMBERS(Expander& x) {
  std::uint32_t position = x.ARCOFFSET;
  for (;;) {
    SEEKTO(x, x.ENTRYHANDLE, position);
    if (!READHEADER(x)) return;
    x.STOREDPATH[0] = '\0';
    DOEXTRECORDS(x);
    position = TELL(x, x.ENTRYHANDLE) + x.HEADER.packed_size();
    EXTRACTMEMBER(x, x.OUTDIR);
    if (x.SEVERITY >= kSevMemory) return;
  }
}

}  // namespace expander
