/*
 * Locates an archive inside a file or buffer and turns its entries and extended records into a
 * Contents. locate_archive tries the places a header or field points to first and falls back to a
 * scan that weighs candidates with chain_strength; its Location then goes to read_contents. There
 * the expander's walk drives two BlockReaders over the same source and reports to Collected, which
 * fills the members, comments and problems. Comments are kept as positions only, so the source
 * must still be readable when for_each_piece fetches their text.
 */
#include "packer/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "expander/archive/bytes.h"
#include "expander/archive/stubfields.h"
#include "expander/walk/walk.h"
#include "packer/host_files.h"
#include "packer/shown_text.h"
#include "packer/stub_image.h"

namespace packer {
namespace {

using archive::CHECKHEADER;
using archive::CLEARHEADER;
using archive::HEADERTYPE;

// The header at offset as a read of 29 bytes there leaves it: the bytes that
// the file holds, the cleared rest behind its end.
HEADERTYPE header_at(const ArchiveSource& file, std::uint64_t offset) {
  HEADERTYPE h;
  CLEARHEADER(h);
  if (offset < file.size()) file.read_at(offset, h.raw, HEADERTYPE::kSize);
  return h;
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
int chain_strength(const ArchiveSource& file, std::uint64_t offset) {
  // Each turn judges the header at this position and steps over its packed data. Four members
  // settle the answer, so one candidate costs at most four header reads, which keeps the scan in
  // locate_archive affordable.
  int members = 0;
  for (std::uint64_t at = offset;;) {
    if (at == file.size()) return members > 0 ? 2 : 0;
    const HEADERTYPE h = header_at(file, at);
    if (!CHECKHEADER(h)) return members >= 2 ? 2 : members;
    // An end marker counts only behind a member: 1Ah 00h is common in any file.
    if (h.method() == archive::kMethodEnd) return members > 0 ? 2 : 0;
    if (!plausible_name(h)) return members >= 2 ? 2 : 0;
    if (++members >= 4) return 2;
    // The sum is 64 bits wide, so a huge packed size cannot wrap back into the file. In a file of
    // 1000 bytes, a header at 900 with 200 packed bytes leads to 900 + 29 + 200 = 1129, past the
    // end: a first member cut short still counts as 1.
    at += HEADERTYPE::kSize + std::uint64_t{h.packed_size()};
    if (at > file.size()) return members >= 2 ? 2 : 1;
  }
}

bool starts_with(const ArchiveSource& file, const void* magic, std::size_t length) {
  std::uint8_t head[4];
  return length <= sizeof head && file.read_at(0, head, length) == length && std::memcmp(head, magic, length) == 0;
}

// The stub's ARCOFFSET, or -1 when the file is no stub of this system.
std::int64_t stub_arcoffset(const ArchiveSource& file) {
  static constexpr std::uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
  if (!starts_with(file, kElf, 4)) return -1;
  const ReadAt read = [&file](std::uint64_t offset, void* into, std::size_t count) {
    return offset <= file.size() && file.size() - offset >= count && file.read_at(offset, into, count) == count;
  };
  std::size_t fields = 0;
  // ArchiveError is itself a runtime_error, so its handler has to stand first: a read failure goes
  // on to the caller, while other runtime errors from find_stub_fields mean no stub, and
  // locate_archive goes on looking.
  try {
    fields = find_stub_fields(read);
  } catch (const ArchiveError&) {
    throw;
  } catch (const std::runtime_error&) {
    return -1;
  }
  std::uint8_t arcoffset[4];
  file.read_at(fields + archive::kArcOffsetAt, arcoffset, 4);
  return archive::load32(arcoffset);
}

// The length a DOS program's MZ header records, or -1 for no MZ header.
std::int64_t mz_length(const ArchiveSource& file) {
  std::uint8_t h[28];
  if (file.read_at(0, h, sizeof h) < sizeof h || h[0] != 'M' || h[1] != 'Z') return -1;
  const std::uint16_t last_page = archive::load16(h + 2);
  const std::uint16_t pages = archive::load16(h + 4);
  if (pages == 0 || last_page > 511) return -1;
  // The page count includes the last page, of which last_page bytes are used, or all 512 when it
  // is 0. With 3 pages and last_page 100 that is 1536 - 412 = 1124 bytes; with last_page 0 it is
  // 1536.
  return std::int64_t{pages} * 512 - (last_page == 0 ? 0 : 512 - last_page);
}

// A reader for the walk over the file, a block at a time; each reader keeps
// a position of its own, as each DOS handle does.
class BlockReader final : public walk::Reader {
 public:
  explicit BlockReader(const ArchiveSource& file) : file_(file) {}

  // Copies from the buffered block and fetches a new one only when position_ lies outside it. The
  // end of the file gives a short count with code 0; a fault gives kReadFault with count 0, even
  // if earlier bytes were already copied and position_ has moved.
  walk::ReadResult read(void* into, std::uint16_t count) override {
    auto* out = static_cast<std::uint8_t*>(into);
    std::uint16_t done = 0;
    while (done < count && position_ < file_.size()) {
      if (position_ < block_at_ || position_ >= block_at_ + block_size_) {
        block_at_ = position_;
        // The result carries an error code only, so the message is kept in error_ for
        // Collected::read_error. The block size of 0 makes the next read fetch again instead of
        // using a block that was never filled.
        try {
          block_size_ = file_.read_at(block_at_, block_, sizeof block_);
        } catch (const ArchiveError& e) {
          error_ = e.what();
          block_size_ = 0;
          return {kReadFault, 0};
        }
        // Reached when the file has become shorter than the size noted at opening; without this
        // the loop would never end.
        if (block_size_ == 0) break;
      }
      const std::uint64_t in_block = block_at_ + block_size_ - position_;
      const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(in_block, count - done));
      std::memcpy(out + done, block_ + (position_ - block_at_), n);
      done = static_cast<std::uint16_t>(done + n);
      position_ += n;
    }
    return {0, done};
  }
  void seek(std::uint32_t position) override { position_ = position; }
  std::uint32_t tell() override { return static_cast<std::uint32_t>(position_); }
  std::uint64_t position() const { return position_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr std::uint16_t kReadFault = 30;  // the DOS code of a read fault

  const ArchiveSource& file_;
  std::uint64_t position_ = 0;
  std::uint64_t block_at_ = 0;
  std::size_t block_size_ = 0;
  std::uint8_t block_[16384];
  std::string error_;
};

std::string at(std::uint64_t offset) { return "offset " + std::to_string(offset); }

// What the walk meets, collected for the commands.
class Collected final : public walk::Events {
 public:
  Collected(const ArchiveSource& file, walk::WalkState& state, Contents& contents, const BlockReader& entries,
            const BlockReader& records)
      : file_(file), s_(state), c_(contents), entries_(entries), records_(records) {}

  // kBadHeader adds no message; it only notes count, and kNoHeaderBehind later uses that to tell a
  // bad header (not 0) from entries that simply stop (0).
  void damage(walk::Damage kind, std::uint32_t where, std::uint32_t count) override {
    using walk::Damage;
    const std::string members = std::to_string(c_.members.size());
    switch (kind) {
      case Damage::kBadHeader:
        bad_header_got_ = count;
        return;
      case Damage::kSkipped:
        add("bad entry header at " + at(where) + "; skipped " + std::to_string(count) +
            " bytes to the next valid header");
        return;
      case Damage::kNoHeaderBehind:
        if (bad_header_got_ != 0) {
          add("bad entry header at " + at(where) + ", and no valid header behind it");
        } else if (where == file_.size()) {
          add("no end marker: the entries stop at the end of the file");
        }  // behind the end of the file: the member before it is cut short, and said so
        return;
      case Damage::kBadRecord:
        add("bad extended record header at " + at(where) + "; the records behind it are not read");
        return;
      case Damage::kRecordPastEnd:
        add("extended record at " + at(where) + " runs past the last file position; the records behind it are not read");
        return;
      case Damage::kRecordsCut:
        add("extended records cut short by the end of the file at " + at(where));
        return;
      case Damage::kRecordDataCut:
        add("extended record at " + at(where) + " cut short by the end of the file");
        return;
      case Damage::kRecordLate:
        add("extended record at " + at(where) + " for file number " + std::to_string(count) +
            " comes after that entry; it and the records behind it are passed over");
        return;
      case Damage::kRecordsLeft:
        add("extended record at " + at(where) + " for file number " + std::to_string(count) + ", but the archive has " +
            members + " entries");
        return;
    }
  }
  void read_error(std::uint16_t) override {
    const std::string& e = entries_.error().empty() ? records_.error() : entries_.error();
    add("read error: " + e);
  }
  void comment_text(std::uint16_t, std::uint8_t* text, std::uint16_t length) override {
    // The text just read ends where the records' reader stands.  As the
    // expander shows it: a NUL ends the piece.
    const auto shown = static_cast<std::uint32_t>(strnlen(reinterpret_cast<const char*>(text), length));
    // The reader stands behind the text, so the text starts at position less length. With the
    // reader at 5000, a length of 100 and a NUL at byte 40, the piece is 40 bytes at 4900. A piece
    // that starts with a NUL is dropped.
    if (shown != 0) comment_.pieces.push_back({records_.position() - length, shown});
  }
  // Closes the comment gathered by comment_text. Number 0 belongs to the archive; others wait in
  // pending_comments_ until the next member call takes them, so the walk has to deliver them ahead
  // of their entry.
  bool comment_end(std::uint16_t number) override {
    (number == 0 ? c_.archive_comments : pending_comments_).push_back(std::move(comment_));
    comment_ = {};
    return true;
  }
  void stored_path(std::uint16_t) override {}
  bool member(std::uint16_t number, std::uint32_t data_at) override {
    Member m;
    m.number = number;
    m.header = s_.HEADER;
    m.data_at = data_at;
    m.name.assign(reinterpret_cast<const char*>(m.header.name()),
                  strnlen(reinterpret_cast<const char*>(m.header.name()), archive::kNameField));
    m.stored_path = s_.STOREDPATH;
    m.comments = std::move(pending_comments_);
    pending_comments_.clear();
    const std::uint64_t packed = m.header.packed_size();
    // Testing for a start at or behind the end keeps the subtraction from wrapping. With 1000
    // bytes in the file, data at 929 and a packed size of 200, 71 bytes are present, and the
    // problem names the header at 929 - 29 = 900. The member is kept all the same.
    m.data_present = data_at >= file_.size() ? 0 : std::min<std::uint64_t>(packed, file_.size() - data_at);
    if (m.data_present < packed) {
      add("entry at " + at(data_at - HEADERTYPE::kSize) + ": packed data cut short by the end of the file (" +
          std::to_string(m.data_present) + " of " + std::to_string(packed) + " bytes)");
    }
    c_.members.push_back(std::move(m));
    return true;
  }

 private:
  void add(std::string problem) { c_.problems.push_back(std::move(problem)); }

  const ArchiveSource& file_;
  walk::WalkState& s_;
  Contents& c_;
  const BlockReader& entries_;
  const BlockReader& records_;
  std::uint32_t bad_header_got_ = 0;
  Comment comment_;
  std::vector<Comment> pending_comments_;
};

}  // namespace

ArchiveFile::ArchiveFile(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before the type is checked,
  // and O_NOCTTY keeps a terminal from becoming the controlling one. The destructor does not run
  // when a constructor throws, so each failure below closes fd_ itself.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) throw ArchiveError(shown_host(path) + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    const int e = errno;
    close(fd_);
    throw ArchiveError(shown_host(path) + ": cannot read: " + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd_);
    throw ArchiveError(shown_host(path) + ": " + kind_of(st.st_mode) + ", not a regular file; an archive must be one");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  if (size_ > 0xFFFFFFFFu) {
    close(fd_);
    throw ArchiveError(shown_host(path) + ": cannot read: " + std::to_string(size_) +
                       " bytes, more than an archive can hold (its positions end at 4 GiB)");
  }
}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) close(fd_);
}

// pread takes its offset as an argument and moves no shared file position, so several readers can
// use one descriptor. The loop joins partial reads and retries interrupted ones.
std::size_t ArchiveFile::read_at(std::uint64_t offset, void* into, std::size_t count) const {
  auto* out = static_cast<std::uint8_t*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ArchiveError(shown_host(path_) + ": read error at " + at(offset + done) + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t ArchiveBytes::read_at(std::uint64_t offset, void* into, std::size_t count) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
  std::memcpy(into, bytes_.data() + offset, n);
  return n;
}

void for_each_piece(const ArchiveSource& file, const Comment& comment,
                    const std::function<void(std::string_view)>& show) {
  std::string piece;
  for (const Comment::Piece& p : comment.pieces) {
    // One buffer serves all pieces, so show must not keep the view after it returns. The second
    // resize trims the piece to what was really read, should the file have become shorter since
    // the walk.
    piece.resize(p.length);
    piece.resize(file.read_at(p.at, piece.data(), p.length));
    show(piece);
  }
}

std::string text_of(const ArchiveSource& file, const Comment& comment) {
  std::string text;
  for_each_piece(file, comment, [&](std::string_view piece) { text += piece; });
  return text;
}

Location locate_archive(const ArchiveSource& file) {
  const std::string& path = file.path();
  if (file.size() == 0) throw ArchiveError(shown_host(path) + ": empty file, no archive");
  // A header at 0 makes a plain archive; a bare 1Ah 00h there only when
  // records or the end of the file follow it.
  const HEADERTYPE first = header_at(file, 0);
  if (CHECKHEADER(first) && (first.method() != archive::kMethodEnd || file.size() == 2 ||
                             first.raw[2] == archive::kExtMarker)) {
    return {0, Placement::kPlain};
  }
  const std::int64_t stub = stub_arcoffset(file);
  if (stub == 0) throw ArchiveError(shown_host(path) + ": an expander stub with no archive joined to it");
  if (stub > 0) {
    if (static_cast<std::uint64_t>(stub) >= file.size()) {
      throw ArchiveError(shown_host(path) + ": the stub's ARCOFFSET " + std::to_string(stub) +
                         " lies past the end of the file");
    }
    return {static_cast<std::uint32_t>(stub), Placement::kStub};
  }
  const std::int64_t mz = mz_length(file);
  // A strength of 1 is enough here, as the MZ header already points to this spot. A program with
  // nothing convincing behind it falls through to the scan.
  if (mz > 0 && static_cast<std::uint64_t>(mz) < file.size() && chain_strength(file, static_cast<std::uint64_t>(mz)) > 0) {
    return {static_cast<std::uint32_t>(mz), Placement::kMzLength};
  }
  // A file made elsewhere: the first place from which headers run in a
  // convincing chain, else the first single plausible member header.
  std::int64_t single = -1;
  std::vector<std::uint8_t> block(1 << 16);
  for (std::uint64_t base = 0; base < file.size(); base += block.size()) {
    const std::size_t n = file.read_at(base, block.data(), block.size());
    // memchr jumps from one marker byte to the next. A header that crosses the end of a block is
    // not missed, because chain_strength reads from the file and not from block.
    for (std::size_t i = 0; i < n; ++i) {
      const void* hit = std::memchr(block.data() + i, archive::kEntryMarker, n - i);
      if (hit == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block.data());
      const int strength = chain_strength(file, base + i);
      // A chain of strength 2 ends the scan at once, while the first single header is only
      // remembered. A lone header at 300 thus loses to a chain at 5000.
      if (strength == 2) return {static_cast<std::uint32_t>(base + i), Placement::kScanned};
      if (strength == 1 && single < 0) single = static_cast<std::int64_t>(base + i);
    }
  }
  if (single < 0) throw ArchiveError(shown_host(path) + ": no archive found (no valid entry header)");
  return {static_cast<std::uint32_t>(single), Placement::kScanned};
}

Contents read_contents(const ArchiveSource& file, const Location& where) {
  Contents c;
  // Bytes in front of the archive belong to a program, or are damage.
  static constexpr std::uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
  const bool program = starts_with(file, "MZ", 2) || starts_with(file, kElf, 4);
  if (where.placement == Placement::kScanned && !program) {
    c.problems.push_back(std::to_string(where.offset) + " bytes in front of the first valid header are no part of an archive");
  }
  walk::WalkState state;
  BlockReader first(file);
  BlockReader entries(file);
  // Two readers, so that entries and records each keep their own place in the file; collected gets
  // first as the records' reader, since comment_text works out offsets from its position.
  Collected collected(file, state, c, entries, first);
  std::vector<std::uint8_t> text(1 << 15);
  walk::ArchiveWalk w(state, collected, text.data(), static_cast<std::uint16_t>(text.size()));
  // PREWALK starts at the first header and has to run before WALKMEMBERS, which is handed the same
  // reader where PREWALK leaves it, so nothing may move it in between.
  first.seek(where.offset);
  w.PREWALK(first);
  w.WALKMEMBERS(entries, first, where.offset);
  return c;
}

}  // namespace packer
