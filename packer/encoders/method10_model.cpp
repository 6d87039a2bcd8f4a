/*
 * Looks up strings through hash lists threaded by index through arrays, and keeps them in step as
 * learn adds or replaces entries. Positive codes are entries, negative ones literals, and 0 ends a
 * list. For each code mark_used runs before learn, whose victim scan reads the ages.
 */
#include "packer/encoders/method10_model.h"

namespace encoders::method10 {

using namespace decoders::method10;

Model::Model() = default;

int Model::bucket_of(int prefix, std::uint8_t suffix) {
  // The offset lifts negative literal codes, so that prefix and suffix fill separate bits.
  const auto key = static_cast<std::uint32_t>(((prefix + 256) << 8) | suffix);
  return static_cast<int>((key * 0x9E3779B1u) >> (32 - 14));
}

int Model::child(int code, std::uint8_t b) const {
  for (int e = head_[bucket_of(code, b)]; e != 0; e = next_[e]) {
    if (prefix_[e] == code && suffix_[e] == b) return e;
  }
  return 0;
}

void Model::mark_used(int code) {
  for (int c = code; c > 0; c = prefix_[c]) age_[c] = kAgeUsed;
}

void Model::learn(int code, std::uint8_t first_byte) {
  if (previous_ != 0) {
    // History of the last 500 codes, and the mode it asks for.
    const std::uint8_t is_string = code > 0 ? 1 : 0;
    if (history_[history_position_]) --history_count_;
    history_[history_position_] = is_string;
    history_count_ += is_string;
    history_position_ = (history_position_ + 1) % kHistorySize;
    const int mode = history_count_ >= kModeZeroAt ? 0 : 1;
    if (mode != mode_) {
      mode_ = mode;
      limit_ = width_limit(width_, mode_);
    }

    int entry;
    if (highest_ < kMaxEntry) {
      entry = ++highest_;
      // At or above the limit: after a switch to mode 0 the limit can
      // already lie below h.
      if (highest_ >= limit_) {
        ++width_;
        limit_ = width_limit(width_, mode_);
      }
    } else {
      entry = scan_for_victim();
      // This has to precede the new key, because the old prefix and suffix tell which list holds
      // the entry.
      unlink(entry);
    }
    prefix_[entry] = static_cast<std::int16_t>(previous_);
    suffix_[entry] = first_byte;
    age_[entry] = kAgeNew;
    link(entry);
  }
  previous_ = code;
}

// Starts just after the last stop and lowers each age it passes by one, until one reaches 0 or the
// circle closes; the first of the lowest ages wins. Ages 3 and 1 become 2 and 0, and the second
// entry is returned.
int Model::scan_for_victim() {
  int e = scan_position_;
  int choice = 0;
  int lowest = 256;
  for (;;) {
    e = e == kMaxEntry ? 1 : e + 1;
    const int age = age_[e];
    if (age < lowest) {
      lowest = age;
      choice = e;
    }
    age_[e] = static_cast<std::uint8_t>(age - 1);
    if (age_[e] == 0 || e == scan_position_) break;
  }
  scan_position_ = e;
  return choice;
}

void Model::unlink(int entry) {
  std::int16_t* link = &head_[bucket_of(prefix_[entry], suffix_[entry])];
  while (*link != entry) link = &next_[*link];
  *link = next_[entry];
}

void Model::link(int entry) {
  const int bucket = bucket_of(prefix_[entry], suffix_[entry]);
  next_[entry] = head_[bucket];
  head_[bucket] = static_cast<std::int16_t>(entry);
}

}  // namespace encoders::method10
