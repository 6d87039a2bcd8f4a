// DOS packed date and time, as entry headers and directory entries hold them.
#pragma once

#include <cstdint>
#include <ctime>

namespace archive {

struct DosStamp {
  std::uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
};

struct CivilTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Years outside 1980-2107 are clamped to the range the format can hold;
// odd seconds round down, as the format keeps two-second steps.
DosStamp pack_dos_stamp(const CivilTime& t);
CivilTime unpack_dos_stamp(DosStamp stamp);

// The stamp of a host time, in local time as DOS file times are.
DosStamp dos_stamp_from_host(std::time_t t);
// The host time that a stamp stands for, read as local time.
std::time_t host_time_from_dos(DosStamp stamp);

}  // namespace archive
