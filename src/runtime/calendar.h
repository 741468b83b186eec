// Calendar arithmetic on FILETIME counts: unsigned 64-bit counts of
// 100-nanosecond units since 1601-01-01 00:00:00 (proleptic Gregorian calendar,
// no time zone). The same code on every build, with the rules of the Windows
// conversions SystemTimeToFileTime, FileTimeToSystemTime and CompareFileTime.
#pragma once

#include <cstdint>

#include "qzutil.h"

namespace qz {

// 100-nanosecond units per millisecond, second and day.
constexpr uint64_t kTicksPerMillisecond = 10000;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;

// The first count that is not a valid time (FileTimeToSystemTime refuses it).
constexpr uint64_t kCountLimit = uint64_t(1) << 63;

// Gregorian leap year: divisible by 4, except centuries not divisible by 400.
constexpr bool is_gregorian_leap_year(unsigned year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days in a month of the Gregorian calendar; 0 for a month outside 1 to 12.
unsigned gregorian_month_length(unsigned year, unsigned month) noexcept;

// A SYSTEMTIME of the given fields, wDayOfWeek 0 (the conversion ignores it).
inline SYSTEMTIME system_time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                              WORD milliseconds = 0) noexcept {
  SYSTEMTIME fields{};
  fields.wYear = year;
  fields.wMonth = month;
  fields.wDay = day;
  fields.wHour = hour;
  fields.wMinute = minute;
  fields.wSecond = second;
  fields.wMilliseconds = milliseconds;
  return fields;
}

// Fields to count (SystemTimeToFileTime). Refused (false, *count untouched)
// unless wYear is 1601 to 30827, wMonth 1 to 12, wDay 1 to the month's length,
// wHour 0 to 23, wMinute and wSecond 0 to 59 and wMilliseconds 0 to 999.
// wDayOfWeek is ignored.
bool fields_to_count(const SYSTEMTIME& fields, uint64_t* count) noexcept;

// Count to fields (FileTimeToSystemTime), every field written, wDayOfWeek
// included (0 = Sunday). Refused (false, *fields untouched) for a count of 2^63
// or more. Counts of the year 30828 up to 2^63 - 1 are split normally.
bool count_to_fields(uint64_t count, SYSTEMTIME* fields) noexcept;

// CompareFileTime on counts: -1 when a is earlier than b, 0 when equal, 1 when later.
constexpr int compare_counts(uint64_t a, uint64_t b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }

inline uint64_t count_of(const FILETIME& time) noexcept {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME filetime_of(uint64_t count) noexcept {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(count & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(count >> 32);
  return time;
}

}  // namespace qz
