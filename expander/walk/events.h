// What the archive walk meets, told to the program that runs it: the
// expander shows it in the system's own words, the packer collects it for
// its listing, test and extraction.
#pragma once

#include <cstdint>

namespace walk {

enum class Damage : std::uint8_t {
  kBadHeader,        // an entry header at `at` fails the check; count: the bytes its read got
  kSkipped,          // the scan behind it found a valid header, count bytes on from `at`
  kNoHeaderBehind,   // the scan behind the bad header at `at` reached the end of the file
  kBadRecord,        // a damaged extended-record header at `at`: no further record is handled
  kRecordPastEnd,    // the record at `at` runs past the last file position: no further record
  kRecordsCut,       // a record header at `at` cut short by the end of the file (count bytes of
                     // it; none when the records stop there without FEh 00h)
  kRecordDataCut,    // the record at `at` holds fewer bytes than its length: the file ends
  kRecordLate,       // the record at `at`, for file number count, came due after that number:
                     // neither it nor any record behind it is handled
  kRecordsLeft,      // records from `at` on, the next for file number count, which no entry took
};

class Events {
 public:
  // Damage of the entry headers is told only in the member walk: the first
  // pass meets the same and stays quiet.
  virtual void damage(Damage kind, std::uint32_t at, std::uint32_t count) = 0;
  // A DOS error while reading headers or record data; the reading that met
  // it ends as at the end of the archive.
  virtual void read_error(std::uint16_t code) = 0;
  // A piece of a comment of file number (0 for the archive), length bytes,
  // with room for one byte more behind them.
  virtual void comment_text(std::uint16_t number, std::uint8_t* text, std::uint16_t length) = 0;
  // The comment of number is complete; false ends the run at once (the
  // answer no to the archive comment's question).
  virtual bool comment_end(std::uint16_t number) = 0;
  // The stored path of number now stands in STOREDPATH.
  virtual void stored_path(std::uint16_t number) = 0;
  // Member number, with HEADER and STOREDPATH filled in; its packed data
  // start at data_at, where the entry reader stands.  False stops the walk.
  virtual bool member(std::uint16_t number, std::uint32_t data_at) = 0;

 protected:
  ~Events() = default;
};

}  // namespace walk
