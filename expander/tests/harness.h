// Runs the expander in-process over a MemoryDos holding a self-extracting
// file C:\SFX.EXE (a stand-in stub image followed by the archive), and
// builds the console texts the runs are compared with.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "expander/expander.h"
#include "expander/tests/memory_dos.h"

namespace expander_test {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// The bar as EXPANDDATA draws it, with `cells` cells filled.
inline std::string bar(int cells) {
  return " " + std::string(10, '\xB0') + std::string(10, '\b') + std::string(cells, '\xDB');
}

// A member line that ends well.
inline std::string expanded(const std::string& outname, int cells = 10) {
  return "Expanding " + outname + bar(cells) + std::string(cells, '\b') + "Finished. \r\n";
}

inline constexpr archive::DosStamp kStamp{0x5A8E, 0x6C2F};  // 2025-04-14 13:33:30
inline constexpr char kWarning[] = "Warning!  Encountered bad archive header!\r\n";

struct Harness {
  static constexpr std::uint32_t kStubSize = 100;

  explicit Harness(std::uint16_t free_paragraphs = 40000) : dos(free_paragraphs) {}

  void set_archive(const std::vector<std::uint8_t>& archive) {
    std::vector<std::uint8_t> file(kStubSize + archive.size(), 'S');
    file[0] = 'M';
    file[1] = 'Z';
    if (!archive.empty()) std::memcpy(file.data() + kStubSize, archive.data(), archive.size());
    dos.put_file("C:\\SFX.EXE", std::move(file));
  }
  void set_archive(const archive::ArchiveWriter& w) { set_archive(w.bytes()); }

  std::uint8_t run(std::string tail = "") {
    dos.tail = std::move(tail);
    expander::Expander x(dos);
    x.ARCOFFSET = kStubSize;
    std::strcpy(x.OWNNAME, "SFX.EXE");
    return expander::RUNEXPANDER(x);
  }

  std::string content(const std::string& path) const {
    const MemoryDos::File* f = dos.file(path);
    return f == nullptr ? "<absent>" : std::string(f->data.begin(), f->data.end());
  }

  MemoryDos dos;
};

}  // namespace expander_test
