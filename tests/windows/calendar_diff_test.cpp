// The library's calendar code against the Windows conversions it stands in for:
// SystemTimeToFileTime, FileTimeToSystemTime, CompareFileTime, and the local
// time shifts of FileTimeToLocalFileTime / LocalFileTimeToFileTime, over large
// tables of dates, boundaries and pseudo-random counts.
//
// Deliberate differences, where Wine's conversion departs from Windows and the
// library follows Windows (the rows are checked against the Windows rule
// instead of the platform):
//  - kLeapDayOfCommonYear: Wine accepts 29 February of every year (2023, 2100);
//  - kYearAfter30827: Wine accepts the years 30828 to 32767 (it reads the year
//    as a signed 16-bit number, so it refuses 32768 and above as Windows does).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datetime/local_time.h"
#include "platform/os.h"
#include "qzutil.h"
#include "runtime/calendar.h"

namespace {

enum class Exemption { kNone, kLeapDayOfCommonYear, kYearAfter30827 };

Exemption exemption_of(const SYSTEMTIME& t) {
  if (t.wYear >= 30828 && t.wYear <= 32767) return Exemption::kYearAfter30827;
  if (t.wMonth == 2 && t.wDay == 29 && !qz::is_gregorian_leap_year(t.wYear)) return Exemption::kLeapDayOfCommonYear;
  return Exemption::kNone;
}

std::string describe(const SYSTEMTIME& t) {
  char text[96];
  snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u.%u dow %u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

bool same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return describe(a) == describe(b); }

uint64_t next_random(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Every combination of boundary values of each field.
std::vector<SYSTEMTIME> field_table() {
  const WORD years[] = {0,    1,    1600, 1601, 1602, 1700, 1752, 1800, 1900, 1960,  1999,  2000,  2011,  2012,
                        2023, 2024, 2100, 2400, 9999, 10000, 29999, 30000, 30827, 30828, 30829, 32767, 32768, 65535};
  const WORD months[] = {0, 1, 2, 3, 4, 6, 9, 11, 12, 13, 255, 65535};
  const WORD days[] = {0, 1, 2, 27, 28, 29, 30, 31, 32, 65535};
  struct Clock {
    WORD hour, minute, second, milliseconds;
  };
  const Clock clocks[] = {{0, 0, 0, 0},   {23, 59, 59, 999}, {12, 34, 56, 789}, {24, 0, 0, 0},
                          {0, 60, 0, 0},  {0, 0, 60, 0},     {0, 0, 0, 1000},   {65535, 65535, 65535, 65535}};
  std::vector<SYSTEMTIME> table;
  WORD weekday = 0;
  for (WORD y : years)
    for (WORD mo : months)
      for (WORD d : days)
        for (const Clock& c : clocks) {
          SYSTEMTIME t{};
          t.wYear = y;
          t.wMonth = mo;
          t.wDay = d;
          t.wHour = c.hour;
          t.wMinute = c.minute;
          t.wSecond = c.second;
          t.wMilliseconds = c.milliseconds;
          t.wDayOfWeek = weekday;  // ignored by both
          weekday = static_cast<WORD>((weekday + 3) % 9);
          table.push_back(t);
        }
  return table;
}

TEST(CalendarDiff, FieldsToCountOverBoundaryTable) {
  int compared = 0, exempt = 0, wine_differs = 0;
  for (const SYSTEMTIME& t : field_table()) {
    uint64_t ours = 0;
    const bool ours_ok = qz::fields_to_count(t, &ours);
    FILETIME theirs{};
    const bool theirs_ok = SystemTimeToFileTime(&t, &theirs) != FALSE;
    const Exemption e = exemption_of(t);
    if (e != Exemption::kNone) {
      // The Windows rule: no such date exists.
      EXPECT_FALSE(ours_ok) << describe(t);
      ++exempt;
      if (theirs_ok) ++wine_differs;
      continue;
    }
    ++compared;
    ASSERT_EQ(ours_ok, theirs_ok) << describe(t);
    if (ours_ok) ASSERT_EQ(ours, qz::count_of(theirs)) << describe(t);
  }
  RecordProperty("compared", compared);
  RecordProperty("exempt", exempt);
  RecordProperty("exempt_where_the_platform_accepts", wine_differs);
  EXPECT_GT(compared, 10000);
}

// Every day from 1601 to 30827 (every third day, at a time of day that moves
// along), and every day of the months around each leap day of 1601 to 2500.
TEST(CalendarDiff, FieldsToCountOverTheWholeRange) {
  uint64_t random = 0x9E3779B97F4A7C15ULL;
  long compared = 0;
  for (unsigned year = 1601; year <= 30827; ++year)
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned length = qz::gregorian_month_length(year, month);
      const bool dense = year <= 2500 && (month == 2 || month == 3);
      for (unsigned day = 1 + (dense ? 0 : (year + month) % 3); day <= length + (dense ? 1 : 0);
           day += dense ? 1 : 3) {
        const uint64_t r = next_random(random);
        SYSTEMTIME t{};
        t.wYear = static_cast<WORD>(year);
        t.wMonth = static_cast<WORD>(month);
        t.wDay = static_cast<WORD>(day);
        t.wHour = static_cast<WORD>(r % 24);
        t.wMinute = static_cast<WORD>(r / 24 % 60);
        t.wSecond = static_cast<WORD>(r / 1440 % 60);
        t.wMilliseconds = static_cast<WORD>(r / 86400 % 1000);
        if (exemption_of(t) != Exemption::kNone) {
          uint64_t ignored;
          EXPECT_FALSE(qz::fields_to_count(t, &ignored)) << describe(t);
          continue;
        }
        uint64_t ours = 0;
        FILETIME theirs{};
        const bool ours_ok = qz::fields_to_count(t, &ours);
        ASSERT_EQ(ours_ok, SystemTimeToFileTime(&t, &theirs) != FALSE) << describe(t);
        if (ours_ok) ASSERT_EQ(ours, qz::count_of(theirs)) << describe(t);
        ++compared;
      }
    }
  EXPECT_GT(compared, 3000000);
}

std::vector<uint64_t> count_table() {
  std::vector<uint64_t> counts = {0,
                                  1,
                                  9999,
                                  10000,
                                  qz::kTicksPerSecond - 1,
                                  qz::kTicksPerDay - 1,
                                  qz::kTicksPerDay,
                                  116444736000000000ULL,
                                  0x7FFF35F4F06C58F0ULL,
                                  0x7FFF35F4F06C58F0ULL + 1,
                                  qz::kCountLimit - 1,
                                  qz::kCountLimit,
                                  qz::kCountLimit + 1,
                                  0xFFFFFFFFFFFFFFFFULL,
                                  0x00000000FFFFFFFFULL,
                                  0x0000000100000000ULL};
  // The first and last tick of every year start from 1601 to 30828.
  for (unsigned year = 1601; year <= 30828; ++year) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = 1;
    t.wDay = 1;
    uint64_t c;
    if (qz::fields_to_count(t, &c)) {
      counts.push_back(c);
      if (c) counts.push_back(c - 1);
    }
  }
  uint64_t random = 0x0123456789ABCDEFULL;
  for (int i = 0; i < 400000; ++i) {
    const uint64_t r = next_random(random);
    counts.push_back(i % 8 == 0 ? r : r >> 1);  // mostly valid counts, some of 2^63 and more
  }
  return counts;
}

TEST(CalendarDiff, CountToFields) {
  for (uint64_t c : count_table()) {
    const FILETIME f = qz::filetime_of(c);
    SYSTEMTIME ours{}, theirs{};
    const bool ours_ok = qz::count_to_fields(c, &ours);
    const bool theirs_ok = FileTimeToSystemTime(&f, &theirs) != FALSE;
    ASSERT_EQ(ours_ok, theirs_ok) << c;
    if (ours_ok) ASSERT_TRUE(same(ours, theirs)) << c << ": " << describe(ours) << " vs " << describe(theirs);
  }
}

TEST(CalendarDiff, Comparison) {
  const std::vector<uint64_t> counts = count_table();
  for (size_t i = 0; i + 1 < counts.size(); i += 3) {
    for (size_t j : {i, i + 1}) {
      const FILETIME a = qz::filetime_of(counts[i]), b = qz::filetime_of(counts[j]);
      ASSERT_EQ(qz::compare_counts(counts[i], counts[j]), CompareFileTime(&a, &b)) << counts[i] << " " << counts[j];
      ASSERT_EQ(qz::compare_counts(counts[j], counts[i]), CompareFileTime(&b, &a)) << counts[i] << " " << counts[j];
    }
  }
  // Counts that differ only in the low half, or only in the high half.
  const uint64_t pairs[][2] = {{0x100000000ULL, 0xFFFFFFFFULL}, {0x1FFFFFFFFULL, 0x200000000ULL},
                               {0x8000000000000000ULL, 0x7FFFFFFFFFFFFFFFULL}};
  for (const auto& p : pairs) {
    const FILETIME a = qz::filetime_of(p[0]), b = qz::filetime_of(p[1]);
    EXPECT_EQ(qz::compare_counts(p[0], p[1]), CompareFileTime(&a, &b));
  }
}

// The local shifts agree with the platform wherever the platform's result is a
// valid time; where it would wrap (before 1601, 2^63 and more) the library refuses.
TEST(CalendarDiff, LocalTimeShifts) {
  const int64_t offset = qz::os::utc_offset_100ns();
  for (uint64_t c : count_table()) {
    const FILETIME f = qz::filetime_of(c);
    FILETIME local{}, utc{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&f, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&f, &utc));
    uint64_t ours;
    const bool local_valid = c < qz::kCountLimit && qz::count_of(local) < qz::kCountLimit &&
                             static_cast<int64_t>(c) + offset >= 0;
    ASSERT_EQ(qz::utc_to_local(c, &ours), local_valid) << c;
    if (local_valid) ASSERT_EQ(ours, qz::count_of(local)) << c;
    const bool utc_valid = c < qz::kCountLimit && qz::count_of(utc) < qz::kCountLimit &&
                           static_cast<int64_t>(c) - offset >= 0;
    ASSERT_EQ(qz::local_to_utc(c, &ours), utc_valid) << c;
    if (utc_valid) ASSERT_EQ(ours, qz::count_of(utc)) << c;
  }
}

TEST(CalendarDiff, LocalClock) {
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const SYSTEMTIME ours = qz::os::local_time();
  GetLocalTime(&after);
  uint64_t b, o, a;
  ASSERT_TRUE(qz::fields_to_count(before, &b));
  ASSERT_TRUE(qz::fields_to_count(ours, &o));
  ASSERT_TRUE(qz::fields_to_count(after, &a));
  EXPECT_LE(b, o);
  EXPECT_LE(o, a);
  if (before.wDay == after.wDay) EXPECT_EQ(ours.wDayOfWeek, before.wDayOfWeek);
}

}  // namespace
