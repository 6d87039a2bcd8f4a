// Where the archive walk reads its file: a position that each read moves
// on, as a DOS handle has.  The expander reads through the DOS services, the
// packer through blocks of the host file; the walk is the same over both.
#pragma once

#include <cstdint>

namespace walk {

// A read as DOS reports it: an error code (0 for none) and the bytes read,
// fewer than asked at the end of the file.
struct ReadResult {
  std::uint16_t error = 0;
  std::uint16_t count = 0;
};

class Reader {
 public:
  virtual ReadResult read(void* into, std::uint16_t count) = 0;
  virtual void seek(std::uint32_t position) = 0;
  virtual std::uint32_t tell() = 0;

 protected:
  ~Reader() = default;
};

}  // namespace walk
