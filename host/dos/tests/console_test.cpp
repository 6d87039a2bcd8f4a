// Console characters: code page 437 on a UTF-8 terminal, raw bytes, the
// flush before a key is read, and input with echo.
#include "host/dos/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace dos {
namespace {

// Puts pipe ends where the console expects a terminal, so a test can supply the keys and compare
// the exact bytes sent out. The object owns both descriptors. Reading the output back closes the
// write end first, so it comes after the last write to the pipe.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int in() const { return fds_[0]; }
  int out() const { return fds_[1]; }
  void close_writer() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  std::string drain() {
    // While this process holds the write end open, the loop below would never see end of file and
    // would block.
    close_writer();
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int fds_[2];
};

TEST(DosConsoleTest, WritesUtf8OrRawBytes) {
  for (const bool raw : {false, true}) {
    Pipe output;
    {
      Console console(0, output.out(), raw);
      for (const std::uint8_t c : {std::uint8_t{'>'}, std::uint8_t{176}, std::uint8_t{219}}) {
        console.put_char(c);
      }
    }  // flushed when it ends
    EXPECT_EQ(output.drain(), raw ? std::string(">\xB0\xDB") : std::string(">░█"));
  }
}

TEST(DosConsoleTest, FlushesBeforeReadingAndEchoes) {
  Pipe output;
  Pipe input;
  ASSERT_EQ(::write(input.out(), "y", 1), 1);
  // With the writer gone, the second key request meets end of input instead of waiting.
  input.close_writer();
  Console console(input.in(), output.out(), false);
  console.put_char('?');
  const auto key = console.get_char_echo();
  EXPECT_TRUE(key.ok());
  EXPECT_EQ(key.value, 'y');
  EXPECT_EQ(console.get_char_echo().error, kReadFault) << "end of input";
  console.flush();
  EXPECT_EQ(output.drain(), "?y");
}

}  // namespace
}  // namespace dos
