/*
 * Stands in for DOS with maps keyed by normalised path, so lookups begin by passing a path through
 * normal. A handle stores a path and a position, not data; read, write and seek go back to files_
 * through that path. Members written below a tree take the route open_tree, create_beneath, write,
 * close_beneath, and reach their real name only in the last step. Memory is a stack: the program
 * block is resized first, blocks are then allocated upward and released in reverse order. Failures
 * come back as DOS error codes, some of them injected by the test through the public fault fields.
 */
#include "expander/tests/memory_dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace expander_test {

// The default of 40,000 gives an arena of 41,024 paragraphs, 656,384 bytes. All of it counts as
// used at first, so allocate finds nothing free until resize has shrunk the program block.
MemoryDos::MemoryDos(std::uint16_t free_paragraphs)
    // DOS gives a program all free memory at start; the program's shrink
    // to 1,024 paragraphs leaves free_paragraphs for its blocks.
    : arena_(static_cast<std::size_t>(free_paragraphs + 1024u) * 16u),
      program_paragraphs_(free_paragraphs + 1024u),
      used_paragraphs_(free_paragraphs + 1024u) {}

// Splits the path at backslashes and joins what is left, so "sub/./x/../a.txt" becomes
// "C:\SUB\A.TXT". A path without a leading backslash counts from the root. Normalising twice
// changes nothing, which lets methods hand normalised paths to each other.
std::string MemoryDos::normal(std::string_view path) const {
  std::string p;
  // toupper is undefined for negative values, hence the cast for characters above 127.
  for (char c : path) p.push_back(c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  std::string drive = "C:";
  if (p.size() >= 2 && p[1] == ':') {
    drive = p.substr(0, 2);
    p.erase(0, 2);
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The last part has no backslash after it: find gives npos, min turns that into the length, and
  // i then steps past the end and stops the loop.
  while (i <= p.size()) {
    const std::size_t j = std::min(p.find('\\', i), p.size());
    const std::string part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string result = drive;
  for (const std::string& part : parts) result += "\\" + part;
  // The root alone keeps its trailing backslash. Its three characters are what dir_exists and
  // make_directory test for.
  return parts.empty() ? drive + "\\" : result;
}

std::string MemoryDos::parent(const std::string& n) const {
  // For "C:\A.TXT" the cut is at 2, so the root is returned with its backslash; for "C:\SUB\A.TXT"
  // it is at 6, giving "C:\SUB".
  const std::size_t cut = n.rfind('\\');
  return cut <= 2 ? n.substr(0, 3) : n.substr(0, cut);
}

bool MemoryDos::dir_exists(const std::string& n) const {
  return n.size() == 3 || dirs_.count(n) != 0;
}

void MemoryDos::put_file(const std::string& path, std::vector<std::uint8_t> data, std::uint8_t attributes) {
  File f;
  f.data = std::move(data);
  f.attributes = attributes;
  // Replaces a file already there. The parent folder is not checked, so a test that needs it must
  // call put_dir too.
  files_[normal(path)] = std::move(f);
}

void MemoryDos::put_dir(const std::string& path) { dirs_.insert(normal(path)); }
void MemoryDos::put_link(const std::string& path) { links_.insert(normal(path)); }
void MemoryDos::put_fifo(const std::string& path) { fifos_.insert(normal(path)); }

const MemoryDos::File* MemoryDos::file(const std::string& path) const {
  // The pointer stays good while the file remains in the map; removing the file ends it.
  const auto it = files_.find(normal(path));
  return it == files_.end() ? nullptr : &it->second;
}

std::vector<std::string> MemoryDos::file_paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, f] : files_) paths.push_back(path);
  // The trailing backslash tells folders from files in the list.
  for (const std::string& d : dirs_) paths.push_back(d + "\\");
  return paths;
}

bool MemoryDos::has_dir(const std::string& path) const { return dir_exists(normal(path)); }

dos::Result<dos::Handle> MemoryDos::create(std::string_view path, std::uint8_t attributes) {
  const std::string n = normal(path);
  // The injected error wins over every other check. Its key must be in normalised form or it is
  // not found.
  if (const auto it = create_fails.find(n); it != create_fails.end()) return {0, it->second};
  if (!dir_exists(parent(n))) return {0, dos::kPathNotFound};
  if (dir_exists(n)) return {0, dos::kAccessDenied};
  if (const auto it = files_.find(n); it != files_.end() && (it->second.attributes & dos::kReadOnly)) {
    return {0, dos::kAccessDenied};
  }
  File f;
  f.attributes = attributes;
  // An existing file is replaced by an empty one, and its old time, date and attributes go too.
  files_[n] = f;
  // Numbers start at 5 because DOS gives 0 to 4 to the standard devices.
  const dos::Handle h = next_handle_++;
  handles_[h] = Open{n, 0};
  return {h, 0};
}

dos::Result<dos::Handle> MemoryDos::open(std::string_view path, std::uint8_t) {
  const std::string n = normal(path);
  if (const auto it = open_fails.find(n); it != open_fails.end()) return {0, it->second};
  if (files_.count(n) == 0) return {0, dir_exists(parent(n)) ? dos::kFileNotFound : dos::kPathNotFound};
  const dos::Handle h = next_handle_++;
  handles_[h] = Open{n, 0};
  return {h, 0};
}

std::uint16_t MemoryDos::close(dos::Handle handle) {
  // A plain close of a handle from create_beneath throws the file away. close_beneath drops the
  // temporary_ entry before it calls back here, so the second call takes the ordinary path below.
  if (temporary_.count(handle) != 0) {
    dos::Obstacle ignored;
    return close_beneath(handle, false, ignored);
  }
  return handles_.erase(handle) != 0 ? 0 : dos::kInvalidHandle;
}

dos::Result<std::uint16_t> MemoryDos::read(dos::Handle handle, void* buffer, std::uint16_t count) {
  ++reads;
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, dos::kInvalidHandle};
  Open& o = it->second;
  const File& f = files_.at(o.path);
  // Fails when the requested range covers the chosen byte. With read_fails_at 100, 64 bytes from
  // position 0 succeed, while 64 from position 64 reach byte 127 and fail, leaving the position
  // where it was.
  if (read_fails_at && o.path == read_fails_in && o.position <= *read_fails_at &&
      *read_fails_at < o.position + count) {
    return {0, dos::kReadFault};
  }
  const std::uint32_t size = static_cast<std::uint32_t>(f.data.size());
  // Near the end the count is cut short: 512 bytes wanted at 1,000 of 1,200 give 200. At or past
  // the end the result is 0 without an error, and the test for that comes first to keep the
  // subtraction from wrapping.
  const std::uint32_t n = o.position >= size ? 0 : std::min<std::uint32_t>(count, size - o.position);
  if (n != 0) std::memcpy(buffer, f.data.data() + o.position, n);
  o.position += n;
  return {static_cast<std::uint16_t>(n), 0};
}

dos::Result<std::uint16_t> MemoryDos::write(dos::Handle handle, const void* buffer, std::uint16_t count) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, dos::kInvalidHandle};
  Open& o = it->second;
  File& f = files_.at(o.path);
  std::uint32_t n = count;
  // A full disk shows as a short count with error 0, as in DOS, so the caller must compare counts.
  // With 100 bytes of room, a write of 512 stores 100 and leaves 0. Overwritten bytes use up room
  // as well.
  if (disk_room) {
    n = std::min(n, *disk_room);
    *disk_room -= n;
  }
  // After a seek past the end, the gap up to the position is filled with zeros.
  if (f.data.size() < o.position + n) f.data.resize(o.position + n);
  if (n != 0) std::memcpy(f.data.data() + o.position, buffer, n);
  o.position += n;
  return {static_cast<std::uint16_t>(n), 0};
}

std::uint16_t MemoryDos::remove(std::string_view path) {
  return files_.erase(normal(path)) != 0 ? 0 : dos::kFileNotFound;
}

dos::Result<std::uint32_t> MemoryDos::seek(dos::Handle handle, std::int32_t offset, dos::SeekFrom from) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, dos::kInvalidHandle};
  Open& o = it->second;
  // The base stays 0 for a seek from the start. An offset of -16 from the end of a 1,000-byte file
  // gives 984.
  std::int64_t base = 0;
  if (from == dos::SeekFrom::kCurrent) base = o.position;
  if (from == dos::SeekFrom::kEnd) base = static_cast<std::int64_t>(files_.at(o.path).data.size());
  o.position = static_cast<std::uint32_t>(base + offset);
  return {o.position, 0};
}

dos::Result<dos::FoundFile> MemoryDos::find_first(std::string_view pattern, std::uint8_t mask) {
  const auto it = files_.find(normal(pattern));
  if (it == files_.end()) return {{}, dos::kNoMoreFiles};
  // Hidden and system files are found only if the mask names each such bit they carry; other
  // attributes do not hide a file.
  const std::uint8_t special = it->second.attributes & (dos::kHidden | dos::kSystem);
  if ((special & ~mask) != 0) return {{}, dos::kNoMoreFiles};
  dos::FoundFile found;
  found.attributes = it->second.attributes;
  found.size = static_cast<std::uint32_t>(it->second.data.size());
  return {found, 0};
}

std::uint16_t MemoryDos::set_file_time(dos::Handle handle, std::uint16_t time, std::uint16_t date) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return dos::kInvalidHandle;
  // The stamp belongs to the file, so one set on a temporary file moves with it when it is kept.
  File& f = files_.at(it->second.path);
  f.time = time;
  f.date = date;
  return 0;
}

dos::Result<std::uint8_t> MemoryDos::get_attributes(std::string_view path) {
  const std::string n = normal(path);
  if (dir_exists(n)) return {dos::kDirectory, 0};
  const auto it = files_.find(n);
  if (it == files_.end()) return {0, dos::kFileNotFound};
  return {it->second.attributes, 0};
}

dos::Result<dos::Tree> MemoryDos::open_tree(std::string_view path) {
  const std::string n = normal(path);
  if (!dir_exists(n)) return {0, dos::kPathNotFound};
  // Trees are not removed, so an index handed out stays valid.
  trees_.push_back(n);
  return {static_cast<dos::Tree>(trees_.size() - 1), 0};
}

std::uint16_t MemoryDos::beneath(dos::Tree tree, std::string_view relative, bool make, std::string& path,
                                 dos::Obstacle& obstacle) {
  // Cleared first, so an error returned with kNone is an ordinary DOS error and nothing stands in
  // the way.
  obstacle = dos::Obstacle::kNone;
  if (tree >= trees_.size()) return dos::kInvalidHandle;
  const std::string root = trees_[tree];
  path = normal(root + "\\" + std::string(relative));
  if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() + 1) return dos::kPathNotFound;
  // Each folder below the tree, as the host walks them one level at a time.
  for (std::size_t cut = path.find('\\', root.size() + 1); cut != std::string::npos;
       cut = path.find('\\', cut + 1)) {
    const std::string folder = path.substr(0, cut);
    // Checked before the folder is looked up or made, so nothing is created beyond a link. For
    // "C:\OUT\LINK\X\A.TXT" with a link at "C:\OUT\LINK", the walk ends before X.
    if (links_.count(folder) != 0) obstacle = dos::Obstacle::kLink;
    if (files_.count(folder) != 0 || fifos_.count(folder) != 0) obstacle = dos::Obstacle::kFile;
    if (obstacle != dos::Obstacle::kNone) return dos::kAccessDenied;
    if (!dir_exists(folder)) {
      if (!make) return dos::kPathNotFound;
      // The result needs no check: the level above was found or made on the pass before, and no
      // file has this name.
      make_directory(folder);
    }
  }
  // A plain file at the final name is no obstacle, since callers look it up or replace it.
  if (links_.count(path) != 0) obstacle = dos::Obstacle::kLink;
  if (fifos_.count(path) != 0) obstacle = dos::Obstacle::kFifo;
  if (dir_exists(path)) obstacle = dos::Obstacle::kFolder;
  return obstacle == dos::Obstacle::kNone ? 0 : dos::kAccessDenied;
}

dos::Result<dos::FoundFile> MemoryDos::find_beneath(dos::Tree tree, std::string_view relative,
                                                    dos::Obstacle& obstacle) {
  std::string path;
  // Looking does not make folders: a missing one gives kPathNotFound, a missing file
  // kFileNotFound.
  if (const std::uint16_t error = beneath(tree, relative, false, path, obstacle); error != 0) return {{}, error};
  const auto it = files_.find(path);
  if (it == files_.end()) return {{}, dos::kFileNotFound};
  dos::FoundFile found;
  found.attributes = it->second.attributes;
  found.size = static_cast<std::uint32_t>(it->second.data.size());
  return {found, 0};
}

dos::Result<dos::Handle> MemoryDos::create_beneath(dos::Tree tree, std::string_view relative,
                                                   dos::Obstacle& obstacle) {
  std::string path;
  // Looked up here under the final name, because create sees only the temporary one. Coming before
  // beneath, it also leaves no folders behind.
  if (const auto it = create_fails.find(normal(trees_.at(tree) + "\\" + std::string(relative)));
      it != create_fails.end()) {
    obstacle = dos::Obstacle::kNone;
    return {0, it->second};
  }
  if (const std::uint16_t error = beneath(tree, relative, true, path, obstacle); error != 0) return {0, error};
  // create would test the temporary name, so a read-only file at the final name must be refused
  // here.
  if (const auto it = files_.find(path); it != files_.end() && (it->second.attributes & dos::kReadOnly)) {
    return {0, dos::kAccessDenied};
  }
  // The new file stands beside the name until it is kept.
  const std::string temporary = parent(path) + "\\~" + std::to_string(next_handle_) + ".TMP";
  // create takes the same next_handle_ that is in the name: handle 5 for "C:\OUT\A.TXT" writes
  // "C:\OUT\~5.TMP".
  const dos::Result<dos::Handle> created = create(temporary, 0);
  if (created.ok()) temporary_[created.value] = path;
  return created;
}

std::uint16_t MemoryDos::close_beneath(dos::Handle handle, bool keep, dos::Obstacle& obstacle) {
  obstacle = dos::Obstacle::kNone;
  const auto it = temporary_.find(handle);
  if (it == temporary_.end()) return dos::kInvalidHandle;
  // Both names are copied out before the entries holding them are erased.
  const std::string name = it->second;
  const std::string temporary = handles_.at(handle).path;
  temporary_.erase(it);
  close(handle);
  if (keep) {
    // Replaces the old file whole, attributes included. Until this line it was untouched, so a
    // failed member leaves it as it was.
    files_[name] = std::move(files_.at(temporary));
    files_.erase(temporary);
    return 0;
  }
  return remove(temporary);
}

std::uint16_t MemoryDos::make_directory(std::string_view path) {
  const std::string n = normal(path);
  if (n.size() == 3 || dir_exists(n) || files_.count(n) != 0) return dos::kAccessDenied;
  if (!dir_exists(parent(n))) return dos::kPathNotFound;
  dirs_.insert(n);
  return 0;
}

std::uint16_t MemoryDos::change_directory(std::string_view path) {
  return dir_exists(normal(path)) ? 0 : dos::kPathNotFound;
}

// Drives count from 0 for A:, so 2 is C:.
std::uint16_t MemoryDos::select_drive(std::uint8_t drive) { return drive == 2 ? 0 : dos::kInvalidDrive; }

dos::Result<std::string> MemoryDos::current_directory(std::uint8_t drive) {
  if (drive != 2) return {{}, dos::kInvalidDrive};
  // Empty means the root, as DOS leaves out the drive and leading backslash.
  return {{}, 0};
}

dos::Result<dos::Segment> MemoryDos::allocate(std::uint16_t paragraphs) {
  const std::uint32_t total = static_cast<std::uint32_t>(arena_.size() / 16);
  const std::uint32_t largest = total - used_paragraphs_;
  // As in DOS, a refusal carries the largest free block. With 1,024 of 41,024 paragraphs used,
  // asking for 0xFFFF fails and reports 40,000.
  if (paragraphs > largest) return {static_cast<dos::Segment>(std::min<std::uint32_t>(largest, 0xFFFF)), dos::kInsufficientMemory};
  // Blocks follow one another: after a shrink to 1,024 paragraphs the first is at 0x100 + 0x400 =
  // 0x500.
  const auto segment = static_cast<dos::Segment>(kProgram + used_paragraphs_);
  blocks_.emplace_back(segment, paragraphs);
  used_paragraphs_ += paragraphs;
  return {segment, 0};
}

std::uint16_t MemoryDos::resize(dos::Segment block, std::uint16_t paragraphs) {
  // Only the program's own block is resized, before anything else is taken.
  if (block != kProgram || !blocks_.empty()) return dos::kInvalidBlock;
  program_paragraphs_ = paragraphs;
  used_paragraphs_ = paragraphs;
  return 0;
}

std::uint16_t MemoryDos::release(dos::Segment block) {
  // Only the newest block can go, which keeps the free memory in one piece.
  if (blocks_.empty() || blocks_.back().first != block) return dos::kInvalidBlock;
  used_paragraphs_ -= blocks_.back().second;
  blocks_.pop_back();
  return 0;
}

std::uint8_t* MemoryDos::memory(dos::Segment segment) {
  // Segment 0x500 is 0x400 paragraphs in, byte 16,384. The arena does not grow, so pointers stay
  // good.
  return arena_.data() + static_cast<std::size_t>(segment - kProgram) * 16u;
}

dos::Result<std::uint8_t> MemoryDos::get_char_echo() {
  // Input that runs out is an error rather than a wait, so a test cannot hang on a prompt.
  if (in_position_ >= in.size()) return {0, dos::kReadFault};
  const auto c = static_cast<std::uint8_t>(in[in_position_++]);
  // The echo lands in out, so expected output must include the keys typed.
  out.push_back(static_cast<char>(c));
  return {c, 0};
}

}  // namespace expander_test
