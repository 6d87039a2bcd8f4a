// An in-memory DOS for in-process tests of the expander: one drive C: whose
// folders and files live in maps, handles, a conventional-memory arena, a
// captured console and scripted keyboard input, member files that take
// their names only when kept, and the faults the
// expander must survive (a disk that fills, a read that fails, a create that
// fails with a chosen code).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/dos/dos.h"

namespace expander_test {

class MemoryDos : public dos::Services {
 public:
  struct File {
    std::vector<std::uint8_t> data;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint8_t attributes = 0;
  };

  explicit MemoryDos(std::uint16_t free_paragraphs = 40000);

  // Setting up and looking at the disk.  Paths as the expander gives them.
  void put_file(const std::string& path, std::vector<std::uint8_t> data, std::uint8_t attributes = 0);
  void put_dir(const std::string& path);
  void put_link(const std::string& path);  // a host symbolic link at path
  void put_fifo(const std::string& path);  // a host FIFO at path
  const File* file(const std::string& path) const;
  bool has_dir(const std::string& path) const;
  std::size_t file_count() const { return files_.size(); }
  std::vector<std::string> file_paths() const;  // normalised
  std::size_t open_handles() const { return handles_.size(); }
  std::size_t reads = 0;  // read calls made, on any file

  // Faults.
  std::optional<std::uint32_t> disk_room;                 // bytes that still fit on the disk
  std::optional<std::uint32_t> read_fails_at;             // a read that takes the byte at this position fails
  std::string read_fails_in;                              // ... in this file (normalised path)
  std::map<std::string, std::uint16_t> create_fails;      // path -> DOS error code
  std::map<std::string, std::uint16_t> open_fails;        // path -> DOS error code

  // Console.
  std::string out;
  std::string in;

  // The running program.
  std::string tail;
  dos::Result<std::string> own{"C:\\SFX.EXE", 0};
  dos::Version dos_version{5, 0};

  // Normalised form of a DOS path: "C:\DIR\NAME" in upper case.
  std::string normal(std::string_view path) const;

  dos::Result<dos::Handle> create(std::string_view path, std::uint8_t attributes) override;
  dos::Result<dos::Handle> open(std::string_view path, std::uint8_t access) override;
  std::uint16_t close(dos::Handle handle) override;
  dos::Result<std::uint16_t> read(dos::Handle handle, void* buffer, std::uint16_t count) override;
  dos::Result<std::uint16_t> write(dos::Handle handle, const void* buffer, std::uint16_t count) override;
  std::uint16_t remove(std::string_view path) override;
  dos::Result<std::uint32_t> seek(dos::Handle handle, std::int32_t offset, dos::SeekFrom from) override;
  dos::Result<dos::FoundFile> find_first(std::string_view pattern, std::uint8_t attribute_mask) override;
  std::uint16_t set_file_time(dos::Handle handle, std::uint16_t time, std::uint16_t date) override;
  dos::Result<std::uint8_t> get_attributes(std::string_view path) override;
  dos::Result<dos::Tree> open_tree(std::string_view path) override;
  dos::Result<dos::FoundFile> find_beneath(dos::Tree tree, std::string_view relative, dos::Obstacle& obstacle) override;
  dos::Result<dos::Handle> create_beneath(dos::Tree tree, std::string_view relative, dos::Obstacle& obstacle) override;
  std::uint16_t close_beneath(dos::Handle handle, bool keep, dos::Obstacle& obstacle) override;
  std::uint16_t make_directory(std::string_view path) override;
  std::uint16_t change_directory(std::string_view path) override;
  std::uint8_t current_drive() override { return 2; }
  std::uint16_t select_drive(std::uint8_t drive) override;
  dos::Result<std::string> current_directory(std::uint8_t drive) override;
  dos::Version version() override { return dos_version; }
  dos::Result<std::string> own_path() override { return own; }
  std::string command_tail() override { return tail; }
  std::string environment(std::string_view) override { return {}; }
  dos::Result<dos::Segment> allocate(std::uint16_t paragraphs) override;
  std::uint16_t resize(dos::Segment block, std::uint16_t paragraphs) override;
  std::uint16_t release(dos::Segment block) override;
  dos::Segment program_segment() override { return kProgram; }
  std::uint8_t* memory(dos::Segment segment) override;
  void put_char(std::uint8_t c) override { out.push_back(static_cast<char>(c)); }
  dos::Result<std::uint8_t> get_char_echo() override;

 private:
  static constexpr dos::Segment kProgram = 0x100;
  struct Open {
    std::string path;
    std::uint32_t position = 0;
  };
  std::string parent(const std::string& normal_path) const;
  bool dir_exists(const std::string& normal_path) const;
  // The normalised path of relative beneath tree, or an obstacle on the
  // way (a link, or a file where a folder belongs), making the folders
  // with make; kOk, or the DOS error.
  std::uint16_t beneath(dos::Tree tree, std::string_view relative, bool make, std::string& path,
                        dos::Obstacle& obstacle);

  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
  std::set<std::string> links_;
  std::set<std::string> fifos_;
  std::vector<std::string> trees_;                 // normalised folder of each tree
  std::map<dos::Handle, std::string> temporary_;   // handle from create_beneath -> the name it takes
  std::map<dos::Handle, Open> handles_;
  dos::Handle next_handle_ = 5;
  std::vector<std::uint8_t> arena_;
  std::uint32_t program_paragraphs_;
  std::uint32_t used_paragraphs_;  // program block and every block after it
  std::vector<std::pair<dos::Segment, std::uint16_t>> blocks_;
  std::size_t in_position_ = 0;
};

}  // namespace expander_test
