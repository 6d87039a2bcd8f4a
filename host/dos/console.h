// Standard output and input one character at a time, as DOS functions 02h
// and 01h give them.  Output is converted from code page 437 to UTF-8 unless
// raw bytes are asked for, and is buffered; the buffer is written out before
// every read of a key, before a child program runs and at exit, so that
// what appears comes in the order it was written.
#pragma once

#include <cstdint>
#include <string>

#include "host/dos/dos.h"

namespace dos {

// Puts back the terminal modes that a Console's read of a key has changed,
// when one is waiting for its key; otherwise does nothing.  For a handler
// of a signal that ends the program: async-signal-safe.
void restore_console_modes();

class Console {
 public:
  Console(int input_fd, int output_fd, bool raw);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void put_char(std::uint8_t c);
  // Reads one byte and echoes it; an error at the end of input or when the
  // read fails.  On a terminal the byte is taken as soon as it is typed and
  // the terminal's own echo is held back, so it shows once.
  Result<std::uint8_t> get_char_echo();
  void flush();

 private:
  int input_fd_;
  int output_fd_;
  bool raw_;
  std::string buffer_;
};

}  // namespace dos
