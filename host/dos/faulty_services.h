// A double for tests that passes every call to another Services and injects
// the faults a real machine can give: a disk that fills up, a medium that
// cannot be read, a file that cannot be created.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace dos {

class FaultyServices final : public Services {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  explicit FaultyServices(Services& inner) : inner_(inner) {}

  // The disk holds `bytes` more bytes of writes (to any handle): the write
  // that would pass the limit stores only what still fits and reports that
  // short count, as DOS does on a full disk; later writes store nothing.
  void fill_disk_after(std::uint64_t bytes) { write_room_ = bytes; }
  // Reads give `bytes` bytes in all (over every handle); the read that
  // brings more fails with `error` (by default the medium's read fault),
  // and so does every read after it.
  void fail_reads_after(std::uint64_t bytes, std::uint16_t error = kReadFault) {
    read_room_ = bytes;
    read_error_ = error;
    reads_failed_ = false;
  }
  // Creating a file (create or create_beneath) whose path ends with
  // `name` (without regard to case; an empty name stands for every file)
  // fails with `error`.
  void fail_create(std::uint16_t error, std::string_view name = "") {
    create_error_ = error;
    create_name_ = name;
  }

  std::uint64_t bytes_written() const { return written_; }

  Result<Handle> create(std::string_view path, std::uint8_t attributes) override;
  Result<Handle> open(std::string_view path, std::uint8_t access) override {
    return inner_.open(path, access);
  }
  std::uint16_t close(Handle handle) override { return inner_.close(handle); }
  Result<std::uint16_t> read(Handle handle, void* buffer, std::uint16_t count) override;
  Result<std::uint16_t> write(Handle handle, const void* buffer, std::uint16_t count) override;
  std::uint16_t remove(std::string_view path) override { return inner_.remove(path); }
  Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekFrom from) override {
    return inner_.seek(handle, offset, from);
  }
  Result<FoundFile> find_first(std::string_view pattern, std::uint8_t mask) override {
    return inner_.find_first(pattern, mask);
  }
  std::uint16_t set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) override {
    return inner_.set_file_time(handle, time, date);
  }
  Result<std::uint8_t> get_attributes(std::string_view path) override {
    return inner_.get_attributes(path);
  }
  Result<Tree> open_tree(std::string_view path) override { return inner_.open_tree(path); }
  Result<FoundFile> find_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) override {
    return inner_.find_beneath(tree, relative, obstacle);
  }
  Result<Handle> create_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) override;
  std::uint16_t close_beneath(Handle handle, bool keep, Obstacle& obstacle) override {
    return inner_.close_beneath(handle, keep, obstacle);
  }
  std::uint16_t make_directory(std::string_view path) override { return inner_.make_directory(path); }
  std::uint16_t change_directory(std::string_view path) override {
    return inner_.change_directory(path);
  }
  std::uint8_t current_drive() override { return inner_.current_drive(); }
  std::uint16_t select_drive(std::uint8_t drive) override { return inner_.select_drive(drive); }
  Result<std::string> current_directory(std::uint8_t drive) override {
    return inner_.current_directory(drive);
  }
  Version version() override { return inner_.version(); }
  Result<std::string> own_path() override { return inner_.own_path(); }
  std::string command_tail() override { return inner_.command_tail(); }
  std::string environment(std::string_view name) override { return inner_.environment(name); }
  Result<Segment> allocate(std::uint16_t paragraphs) override { return inner_.allocate(paragraphs); }
  std::uint16_t resize(Segment block, std::uint16_t paragraphs) override {
    return inner_.resize(block, paragraphs);
  }
  std::uint16_t release(Segment block) override { return inner_.release(block); }
  Segment program_segment() override { return inner_.program_segment(); }
  std::uint8_t* memory(Segment segment) override { return inner_.memory(segment); }
  void put_char(std::uint8_t c) override { inner_.put_char(c); }
  Result<std::uint8_t> get_char_echo() override { return inner_.get_char_echo(); }
  std::uint16_t exec(std::string_view path, std::string_view tail) override {
    return inner_.exec(path, tail);
  }
  std::uint16_t exit_status() override { return inner_.exit_status(); }

 private:
  Services& inner_;
  std::uint64_t write_room_ = kNever;
  std::uint64_t read_room_ = kNever;
  std::uint16_t read_error_ = kReadFault;
  bool reads_failed_ = false;
  std::uint16_t create_error_ = kOk;
  std::string create_name_;
  std::uint64_t written_ = 0;
};

}  // namespace dos
