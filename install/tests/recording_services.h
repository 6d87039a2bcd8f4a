// Passes every DOS call on to the host services and keeps a record of the
// programs run and the directories made, so that a test can check the exact
// command tails the installer passes.
#pragma once

#include <string>
#include <vector>

#include "host/dos/dos.h"

namespace install_test {

// Only make_directory and exec do more than forward: each appends to its list first and then calls
// the inner object. The lists therefore hold attempts in call order, failed ones included. Nothing
// else leaves a trace, so a change of drive or directory has to be checked by its effect.
class RecordingServices final : public dos::Services {
 public:
  // The inner object is held by reference and has to outlive this one.
  explicit RecordingServices(dos::Services& inner) : inner_(inner) {}

  // Equality compares both strings exactly, so a tail of " /c copy" with its leading blank differs
  // from "/c copy".
  struct Run {
    std::string path, tail;
    friend bool operator==(const Run&, const Run&) = default;
  };
  // Refers to the live list, which grows with later calls and ends with this object; install_with
  // copies it for that reason.
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<std::string>& made() const { return made_; }

  dos::Result<dos::Handle> create(std::string_view p, std::uint8_t a) override { return inner_.create(p, a); }
  dos::Result<dos::Handle> open(std::string_view p, std::uint8_t a) override { return inner_.open(p, a); }
  std::uint16_t close(dos::Handle h) override { return inner_.close(h); }
  dos::Result<std::uint16_t> read(dos::Handle h, void* b, std::uint16_t n) override { return inner_.read(h, b, n); }
  dos::Result<std::uint16_t> write(dos::Handle h, const void* b, std::uint16_t n) override {
    return inner_.write(h, b, n);
  }
  std::uint16_t remove(std::string_view p) override { return inner_.remove(p); }
  dos::Result<std::uint32_t> seek(dos::Handle h, std::int32_t o, dos::SeekFrom f) override {
    return inner_.seek(h, o, f);
  }
  dos::Result<dos::FoundFile> find_first(std::string_view p, std::uint8_t m) override {
    return inner_.find_first(p, m);
  }
  std::uint16_t set_file_time(dos::Handle h, std::uint16_t t, std::uint16_t d) override {
    return inner_.set_file_time(h, t, d);
  }
  dos::Result<std::uint8_t> get_attributes(std::string_view p) override { return inner_.get_attributes(p); }
  std::uint16_t make_directory(std::string_view p) override {
    // Noted before the outcome is known and just as passed: a GAMES\NEV that cannot be made,
    // because GAMES is missing, is still listed under that relative name.
    made_.emplace_back(p);
    return inner_.make_directory(p);
  }
  std::uint16_t change_directory(std::string_view p) override { return inner_.change_directory(p); }
  std::uint8_t current_drive() override { return inner_.current_drive(); }
  std::uint16_t select_drive(std::uint8_t d) override { return inner_.select_drive(d); }
  dos::Result<std::string> current_directory(std::uint8_t d) override { return inner_.current_directory(d); }
  dos::Version version() override { return inner_.version(); }
  dos::Result<std::string> own_path() override { return inner_.own_path(); }
  std::string command_tail() override { return inner_.command_tail(); }
  std::string environment(std::string_view n) override { return inner_.environment(n); }
  dos::Result<dos::Segment> allocate(std::uint16_t n) override { return inner_.allocate(n); }
  std::uint16_t resize(dos::Segment s, std::uint16_t n) override { return inner_.resize(s, n); }
  std::uint16_t release(dos::Segment s) override { return inner_.release(s); }
  dos::Segment program_segment() override { return inner_.program_segment(); }
  std::uint8_t* memory(dos::Segment s) override { return inner_.memory(s); }
  void put_char(std::uint8_t c) override { inner_.put_char(c); }
  dos::Result<std::uint8_t> get_char_echo() override { return inner_.get_char_echo(); }
  std::uint16_t exec(std::string_view p, std::string_view t) override {
    // Copies the text, since a view is only good while the caller's string lives. Recording first
    // keeps the entry even if the program does not start.
    runs_.push_back({std::string(p), std::string(t)});
    return inner_.exec(p, t);
  }
  std::uint16_t exit_status() override { return inner_.exit_status(); }

 private:
  dos::Services& inner_;
  std::vector<Run> runs_;
  std::vector<std::string> made_;
};

}  // namespace install_test
