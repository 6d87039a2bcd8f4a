/*
 * Converts between calendar time and packed DOS stamps, with the host functions passing through
 * CivilTime so that the bit layout stays in the pack and unpack pair.
 */
#include "expander/archive/dostime.h"

namespace archive {

DosStamp pack_dos_stamp(const CivilTime& t) {
  CivilTime c = t;
  // The whole value is replaced, not just the year: 1979-12-31 becomes 1980-01-01 00:00:00, the
  // earliest stamp.
  if (c.year < 1980) c = CivilTime{};
  if (c.year > 2107) c = CivilTime{2107, 12, 31, 23, 59, 58};
  DosStamp s;
  s.date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
  s.time = static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
  return s;
}

CivilTime unpack_dos_stamp(DosStamp s) {
  CivilTime c;
  c.year = 1980 + (s.date >> 9);
  c.month = (s.date >> 5) & 0x0F;
  c.day = s.date & 0x1F;
  c.hour = s.time >> 11;
  c.minute = (s.time >> 5) & 0x3F;
  c.second = (s.time & 0x1F) * 2;
  return c;
}

DosStamp dos_stamp_from_host(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return pack_dos_stamp(CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                  tm.tm_min, tm.tm_sec});
}

std::time_t host_time_from_dos(DosStamp stamp) {
  const CivilTime c = unpack_dos_stamp(stamp);
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // The stamp does not record daylight saving, so a negative flag leaves mktime to work it out.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace archive
