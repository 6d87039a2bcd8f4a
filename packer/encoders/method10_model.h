// The encoder's mirror of the method-10 decoder's model: code width, width
// limit, mode and its history, the dictionary with prefix, suffix and age,
// and the replacement scan.  The encoder runs every step the decoder runs,
// in the same order, so that both hold the same entries at every code.
//
// An index from (prefix, suffix) to entry finds the entry that extends a
// string by one byte.  A replaced entry moves to its new key; the entries
// that extend it keep their keys, so their strings change with it, as they
// do in the decoder.  An entry whose chain has become cyclic cannot be
// reached from a literal and so is never sent.
#pragma once

#include <array>
#include <cstdint>

#include "expander/decoders/method10_state.h"

namespace encoders::method10 {

class Model {
 public:
  Model();

  int width() const { return width_; }
  int mode() const { return mode_; }
  int highest() const { return highest_; }

  // Entry e: the code it extends and its last byte.
  int prefix(int e) const { return prefix_[e]; }
  std::uint8_t suffix(int e) const { return suffix_[e]; }

  // The entry whose string is that of code followed by b, or 0 if none.
  int child(int code, std::uint8_t b) const;

  // Sets the age of every entry on code's chain, as the decoder does when
  // it unwinds the string.
  void mark_used(int code);

  // The update the decoder makes once the string of code, whose first byte
  // is first_byte, has been written: nothing for the member's first code.
  void learn(int code, std::uint8_t first_byte);

 private:
  static constexpr int kBuckets = 1 << 14;
  static int bucket_of(int prefix, std::uint8_t suffix);
  int scan_for_victim();
  void unlink(int entry);
  void link(int entry);

  int width_ = 1;
  int limit_ = 2;
  int mode_ = 1;
  int highest_ = 0;
  int previous_ = 0;
  int scan_position_ = 1;
  int history_count_ = 0;
  int history_position_ = 0;
  std::array<std::uint8_t, decoders::method10::kHistorySize> history_{};
  std::array<std::int16_t, decoders::method10::kEntries> prefix_{};
  std::array<std::uint8_t, decoders::method10::kEntries> suffix_{};
  std::array<std::uint8_t, decoders::method10::kEntries> age_{};
  // Entries of one key bucket form a list: head_[bucket], then next_[entry].
  std::array<std::int16_t, kBuckets> head_{};
  std::array<std::int16_t, decoders::method10::kEntries> next_{};
};

}  // namespace encoders::method10
