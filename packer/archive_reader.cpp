#include "packer/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "expander/archive/bytes.h"
#include "expander/archive/stubfields.h"
#include "packer/host_files.h"
#include "packer/stub_image.h"

namespace packer {
namespace {

using archive::CHECKHEADER;
using archive::CLEARHEADER;
using archive::HEADERTYPE;

constexpr std::size_t kStoredPathLimit = 79;  // what the expander keeps of a stored path

// The header at offset as a read of 29 bytes there leaves it: the bytes that
// the file holds, the cleared rest behind its end.
HEADERTYPE header_at(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  HEADERTYPE h;
  CLEARHEADER(h);
  if (offset < bytes.size()) {
    const std::size_t n = std::min<std::uint64_t>(HEADERTYPE::kSize, bytes.size() - offset);
    std::memcpy(h.raw, bytes.data() + offset, n);
  }
  return h;
}

bool valid_at(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  return offset < bytes.size() && CHECKHEADER(header_at(bytes, offset));
}

// A name field that a writer of this format would have put there: one to
// twelve printable characters, then a NUL.
bool plausible_name(const HEADERTYPE& h) {
  const std::uint8_t* n = h.name();
  std::size_t length = 0;
  while (length < archive::kNameField && n[length] != 0) {
    if (n[length] <= ' ' || n[length] == 0x7F) return false;
    ++length;
  }
  return length >= 1 && length < archive::kNameField;
}

// How convincingly a chain of headers runs from offset: 0 not at all, 1 a
// single plausible member header, 2 several members or a chain that reaches
// an end marker or the exact end of the file behind at least one member.
int chain_strength(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  int members = 0;
  for (std::uint64_t at = offset;;) {
    if (at == bytes.size()) return members > 0 ? 2 : 0;
    const HEADERTYPE h = header_at(bytes, at);
    if (!CHECKHEADER(h)) return members >= 2 ? 2 : members;
    // An end marker counts only behind a member: 1Ah 00h is common in any file.
    if (h.method() == archive::kMethodEnd) return members > 0 ? 2 : 0;
    if (!plausible_name(h)) return members >= 2 ? 2 : 0;
    if (++members >= 4) return 2;
    at += HEADERTYPE::kSize + std::uint64_t{h.packed_size()};
    if (at > bytes.size()) return members >= 2 ? 2 : 1;
  }
}

// The stub's ARCOFFSET, or -1 when the file is no stub of this system.
std::int64_t stub_arcoffset(const ArchiveImage& image) {
  static constexpr std::uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
  if (image.bytes.size() < 4 || std::memcmp(image.bytes.data(), kElf, 4) != 0) return -1;
  std::size_t fields = 0;
  try {
    fields = find_stub_fields(image.bytes);
  } catch (const std::runtime_error&) {
    return -1;
  }
  return archive::load32(image.bytes.data() + fields + archive::kArcOffsetAt);
}

// The length a DOS program's MZ header records, or -1 for no MZ header.
std::int64_t mz_length(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 28 || bytes[0] != 'M' || bytes[1] != 'Z') return -1;
  const std::uint16_t last_page = archive::load16(bytes.data() + 2);
  const std::uint16_t pages = archive::load16(bytes.data() + 4);
  if (pages == 0 || last_page > 511) return -1;
  return std::int64_t{pages} * 512 - (last_page == 0 ? 0 : 512 - last_page);
}

std::string field_text(const std::uint8_t* data, std::size_t length, std::size_t limit) {
  std::size_t n = 0;
  while (n < length && n < limit && data[n] != 0) ++n;
  return {reinterpret_cast<const char*>(data), n};
}

}  // namespace

ArchiveImage load_archive(const std::string& path) {
  ArchiveImage image;
  image.path = path;
  try {
    image.bytes = read_file(path);
  } catch (const std::runtime_error& e) {
    throw ArchiveError(e.what());
  }
  locate_archive(image);
  return image;
}

void locate_archive(ArchiveImage& image) {
  const std::vector<std::uint8_t>& bytes = image.bytes;
  if (bytes.empty()) throw ArchiveError(image.path + ": empty file, no archive");
  // A header at 0 makes a plain archive; a bare 1Ah 00h there only when
  // records or the end of the file follow it.
  const HEADERTYPE first = header_at(bytes, 0);
  if (CHECKHEADER(first) && (first.method() != archive::kMethodEnd || bytes.size() == 2 ||
                             bytes[2] == archive::kExtMarker)) {
    image.offset = 0;
    image.placement = Placement::kPlain;
    return;
  }
  const std::int64_t stub = stub_arcoffset(image);
  if (stub == 0) throw ArchiveError(image.path + ": an expander stub with no archive joined to it");
  if (stub > 0) {
    if (static_cast<std::uint64_t>(stub) >= bytes.size()) {
      throw ArchiveError(image.path + ": the stub's ARCOFFSET " + std::to_string(stub) +
                         " lies past the end of the file");
    }
    image.offset = static_cast<std::uint32_t>(stub);
    image.placement = Placement::kStub;
    return;
  }
  const std::int64_t mz = mz_length(bytes);
  if (mz > 0 && static_cast<std::uint64_t>(mz) < bytes.size() &&
      chain_strength(bytes, static_cast<std::uint64_t>(mz)) > 0) {
    image.offset = static_cast<std::uint32_t>(mz);
    image.placement = Placement::kMzLength;
    return;
  }
  // A file made elsewhere: the first place from which headers run in a
  // convincing chain, else the first single plausible member header.
  std::int64_t single = -1;
  const std::uint64_t limit = std::min<std::uint64_t>(bytes.size(), 0xFFFFFFFFu);
  for (std::uint64_t at = 0; at < limit; ++at) {
    const void* hit = std::memchr(bytes.data() + at, archive::kEntryMarker, limit - at);
    if (hit == nullptr) break;
    at = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    const int strength = chain_strength(bytes, at);
    if (strength == 2) {
      image.offset = static_cast<std::uint32_t>(at);
      image.placement = Placement::kScanned;
      return;
    }
    if (strength == 1 && single < 0) single = static_cast<std::int64_t>(at);
  }
  if (single < 0) throw ArchiveError(image.path + ": no archive found (no valid entry header)");
  image.offset = static_cast<std::uint32_t>(single);
  image.placement = Placement::kScanned;
}

Contents read_contents(const ArchiveImage& image) {
  const std::vector<std::uint8_t>& bytes = image.bytes;
  const std::uint64_t size = bytes.size();
  Contents c;
  // Bytes in front of the archive belong to a program, or are damage.
  const bool program = bytes.size() >= 4 && ((bytes[0] == 'M' && bytes[1] == 'Z') ||
                                             (bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F'));
  if (image.placement == Placement::kScanned && !program) {
    c.problems.push_back(std::to_string(image.offset) + " bytes in front of the first valid header are no part of an archive");
  }
  std::uint64_t at = image.offset;
  std::uint64_t records_at = 0;
  bool ended = false;
  for (;;) {
    HEADERTYPE h = header_at(bytes, at);
    if (!CHECKHEADER(h)) {
      if (at >= size) {
        c.problems.push_back("no end marker: the entries stop at the end of the file");
        break;
      }
      const std::uint64_t bad = at;
      std::uint64_t next = bad + 1;
      for (; next < size; ++next) {
        const void* hit = std::memchr(bytes.data() + next, archive::kEntryMarker, size - next);
        if (hit == nullptr) {
          next = size;
          break;
        }
        next = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
        if (valid_at(bytes, next)) break;
      }
      if (next >= size) {
        c.problems.push_back("bad entry header at offset " + std::to_string(bad) +
                             ", and no valid header behind it");
        break;
      }
      c.problems.push_back("bad entry header at offset " + std::to_string(bad) + "; skipped " +
                           std::to_string(next - bad) + " bytes to the next valid header");
      at = next;
      h = header_at(bytes, at);
    }
    if (h.method() == archive::kMethodEnd) {
      ended = true;
      records_at = at + 2;
      break;
    }
    Member m;
    m.number = static_cast<std::uint16_t>(c.members.size() + 1);
    m.header = h;
    m.header_at = at;
    m.data_at = at + HEADERTYPE::kSize;
    m.name = field_text(h.name(), archive::kNameField, archive::kNameField);
    const std::uint64_t packed = h.packed_size();
    m.data_present = m.data_at >= size ? 0 : std::min(packed, size - m.data_at);
    if (m.data_present < packed) {
      c.problems.push_back("entry at offset " + std::to_string(at) + ": packed data cut short by the end of the file (" +
                           std::to_string(m.data_present) + " of " + std::to_string(packed) + " bytes)");
      c.members.push_back(std::move(m));
      break;
    }
    c.members.push_back(std::move(m));
    at += HEADERTYPE::kSize + packed;
  }
  if (!ended) return c;

  // Records are handled in step with the entries: one whose file number is
  // below the last one handled, or beyond the last entry, stays due for good
  // and holds back every record behind it.
  std::uint32_t last_number = 0;
  for (std::uint64_t p = records_at; p < size;) {
    if (size - p < archive::EXTHEADERTYPE::kSize) {
      if (!(size - p >= 2 && bytes[p] == archive::kExtMarker && bytes[p + 1] == archive::kExtEnd)) {
        c.problems.push_back("extended records cut short at offset " + std::to_string(p));
      }
      break;
    }
    archive::EXTHEADERTYPE e;
    std::memcpy(e.raw, bytes.data() + p, sizeof e.raw);
    if (e.marker() != archive::kExtMarker) {
      c.problems.push_back("bad extended record header at offset " + std::to_string(p) +
                           "; the records behind it are not read");
      break;
    }
    if (e.type() == archive::kExtEnd) break;
    const std::uint64_t data_at = p + archive::EXTHEADERTYPE::kSize;
    const std::uint64_t present = std::min<std::uint64_t>(e.length(), size - data_at);
    if (present < e.length()) {
      c.problems.push_back("extended record at offset " + std::to_string(p) + " cut short by the end of the file");
    }
    if (e.type() == archive::kExtComment || e.type() == archive::kExtPath) {
      const std::uint16_t n = e.file_number();
      if (n < last_number) {
        c.problems.push_back("extended record at offset " + std::to_string(p) + " for file number " +
                             std::to_string(n) + " comes after number " + std::to_string(last_number) +
                             "; it and the records behind it are passed over");
        break;
      }
      if (n > c.members.size()) {
        c.problems.push_back("extended record at offset " + std::to_string(p) + " for file number " +
                             std::to_string(n) + ", but the archive has " + std::to_string(c.members.size()) +
                             " entries");
        break;
      }
      last_number = n;
      const std::uint8_t* data = bytes.data() + data_at;
      if (e.type() == archive::kExtComment) {
        std::string text = field_text(data, present, present);
        (n == 0 ? c.archive_comments : c.members[n - 1].comments).push_back(std::move(text));
      } else if (n != 0) {
        c.members[n - 1].stored_path = field_text(data, present, kStoredPathLimit);
      }
    }
    p = data_at + e.length();
  }
  return c;
}

}  // namespace packer
