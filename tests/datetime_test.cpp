// Dates and times: the calendar runtime, month lengths and range checks,
// moving a SYSTEMTIME, month and weekday names, formatting, the lenient readers
// and the date-text checks.
//
// File times depend on the offset of local time from UTC. On Linux the test
// runs in the zone Asia/Tokyo (UTC+9, no daylight saving); under Wine the
// offset is the platform's, taken from FileTimeToLocalFileTime.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include <thread>
#include <time.h>

#include "by_width.h"
#include "frame/allocator.h"
#include "frame/cp932.h"
#include "platform/os.h"
#include "qzutil.h"
#include "runtime/calendar.h"
#include "test_support.h"

namespace {

using qztest::GuardedBuffer;

// One hour in ticks of 100 ns: 36,000,000,000, which does not fit in 32 bits, so the LL is needed.
// The type is signed because tests pass -kHour to moved() and zone offsets can be negative.
constexpr int64_t kHour = 3600LL * 10000000;
// Unsigned like the counts it is added to. Cast it to int64_t before multiplying by a negative
// number, as the 20 ms step back near the end of the file does.
constexpr uint64_t kMs = qz::kTicksPerMillisecond;

// ---- Zone and clock of the test -------------------------------------------

#ifdef _WIN32
int64_t platform_offset() {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  // The counts are unsigned, so west of UTC the difference wraps modulo 2^64. The cast to a signed
  // type turns it back into a negative offset.
  return static_cast<int64_t>(qz::count_of(local) - qz::count_of(utc));
}
SYSTEMTIME test_clock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}
#else
void set_zone(const char* zone) {
  // The final 1 lets setenv replace a TZ that is already set. Without it a second call would keep
  // the earlier zone.
  setenv("TZ", zone, 1);
  // localtime_r need not look at TZ by itself, so the new zone is loaded here, before the next
  // clock reading.
  tzset();
}
// The test's own reading of the local clock, made without the library so that it can serve as the
// reference. Seconds and milliseconds come from one clock_gettime call and therefore belong to the
// same instant.
SYSTEMTIME test_clock() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  SYSTEMTIME t{};
  // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and months 1
  // to 12. The weekday needs no shift, as both count from Sunday = 0.
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDay = static_cast<WORD>(local.tm_mday);
  t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  t.wHour = static_cast<WORD>(local.tm_hour);
  t.wMinute = static_cast<WORD>(local.tm_min);
  t.wSecond = static_cast<WORD>(local.tm_sec);
  // Integer division drops the rest: 999,999,999 ns gives 999, so the field stays within 0 to 999.
  t.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
  return t;
}

// The whole program runs in a fixed zone.
[[maybe_unused]] const bool kZoneSet = (set_zone("Asia/Tokyo"), true);
// A constant, so it is right only while Asia/Tokyo is in force. A test that changes the zone has
// to put Asia/Tokyo back before it ends, or later file time tests compare against the wrong
// offset.
int64_t platform_offset() { return 9 * kHour; }
#endif

// Zones the clock-dependent checks run in. On Linux: far east and far west of
// UTC (a clock compared in the wrong frame would miss the range in one of them
// at any hour of the day) and then the test's own zone, which is left in force.
// Under Wine: the platform's zone.
std::vector<const char*> clock_zones() {
#ifdef _WIN32
  return {"platform"};
#else
  // POSIX zone strings count hours west of UTC as positive: EAST-14 is 14 hours ahead of UTC and
  // WEST+12 is 12 hours behind. Asia/Tokyo has to stay last, because loops over this list do not
  // restore the zone themselves.
  return {"EAST-14", "WEST+12", "Asia/Tokyo"};
#endif
}
// Takes effect on Linux only. Under Wine the name serves just as a trace label, which is why the
// parameter may go unused.
void enter_zone([[maybe_unused]] const char* zone) {
#ifndef _WIN32
  set_zone(zone);
#endif
}

// Compares the calendar date and leaves the weekday field out, so records whose weekday was not
// filled in can be compared too.
bool same_day(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}
bool same_second(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return same_day(a, b) && a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// Runs `attempt(before)` between two readings of the clock until both readings
// fall on the same local day (a few tries; a day changes once in 24 hours).
// `attempt` returns false to ask for another try.
template <class F>
void on_one_day(F attempt) {
  for (int tries = 0; tries < 4; ++tries) {
    const SYSTEMTIME before = test_clock();
    // The second clock reading comes after the attempt. An attempt that makes its own expectations
    // has to compare the day before them, since a failure it records is not withdrawn by another
    // try.
    if (attempt(before) && same_day(before, test_clock())) return;
    // Longer than one second, so a try refused during 23:59:59 is followed by one in the next day:
    // 23:59:59.0 plus 1.1 s is 00:00:00.1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  // Reached when all four tries were refused or crossed midnight. ADD_FAILURE marks the test as
  // failed, so a check that never got to run does not pass silently.
  ADD_FAILURE() << "the clock never stayed on one day";
}

// ---- Records and texts ----------------------------------------------------

SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int dow = 0) {
  // Builds a record without checking it, so that tables can hold impossible dates such as month
  // 13. The weekday comes last because most rows leave it at 0. Values are cut to 16 bits, and
  // 65535 is the largest that survives.
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDayOfWeek = static_cast<WORD>(dow);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

// The text holds all eight fields, the weekday included, since same_fields compares records
// through it. At five digits a field it needs 51 characters and a terminator, which fits the 96.
std::string describe(const SYSTEMTIME& t) {
  char text[96];
  snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u.%u dow %u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return text;
}

// Stricter than same_second: milliseconds and weekday must agree as well. The numbers are parted
// by fixed signs, so equal texts mean equal fields.
bool same_fields(const SYSTEMTIME& a, const SYSTEMTIME& b) { return describe(a) == describe(b); }

// For records the test knows to be valid. A refused record is reported as a failure of the running
// test and the function still returns, so the caller goes on with a count that means nothing.
uint64_t count(const SYSTEMTIME& t) {
  uint64_t c = 0;
  EXPECT_TRUE(qz::fields_to_count(t, &c)) << describe(t);
  return c;
}

// The WORD casts let tables pass plain ints in a braced list, where an implicit narrowing would
// not compile. Nothing is checked, so impossible dates can be built.
QZ_DATE date(int y, int m, int d) { return QZ_DATE{WORD(y), WORD(m), WORD(d)}; }
QZ_DATETIME date_time(int y, int mo, int d, int h, int mi, int s) {
  return QZ_DATETIME{WORD(y), WORD(mo), WORD(d), WORD(h), WORD(mi), WORD(s)};
}

// An ASCII text in units of C.
template <class C>
std::basic_string<C> text(const char* ascii) {
  std::basic_string<C> out;
  // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended when C is
  // wider than char.
  for (const char* p = ascii; *p; ++p) out += static_cast<C>(static_cast<unsigned char>(*p));
  return out;
}

// A text of either width as bytes / ASCII, for comparisons and messages.
std::string plain(const char* t) { return t; }
std::string plain(const WCHAR* t) {
  std::string out;
  for (; *t; ++t) {
    // The cast to 16 bits makes the value unsigned whatever the signedness of WCHAR, so the escape
    // below has exactly four hex digits.
    const unsigned u = static_cast<uint16_t>(*t);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      char esc[12];
      snprintf(esc, sizeof esc, "\\u%04X", u);
      out += esc;
    }
  }
  return out;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

using namespace qzwidth;

// Each TYPED_TEST of this suite runs once with C = char and once with C = WCHAR. The lower-case
// calls in the tests, such as month_to_numeric, are chosen by the type of their text arguments, so
// null pointers have to be cast to C*.
template <class C>
class DateTimeText : public ::testing::Test {};
using CharTypes = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(DateTimeText, CharTypes);

// ---- Calendar runtime -----------------------------------------------------

TEST(Calendar, KnownCounts) {
  // Counts are ticks of 100 ns since 1601-01-01 00:00, so one millisecond is 10000. Each row is
  // converted to a count and back.
  struct Case {
    SYSTEMTIME fields;
    uint64_t count;
    int day_of_week;
  };
  // The inputs leave the weekday at 0 and the right one stands in the third column. 1970-01-01
  // lies 134774 days after the start, which is 11,644,473,600 seconds or 116444736000000000 ticks.
  const Case cases[] = {
      {st(1601, 1, 1), 0, 1},
      {st(1601, 1, 1, 0, 0, 0, 1), 10000, 1},
      {st(1601, 1, 2), qz::kTicksPerDay, 2},
      {st(1970, 1, 1), 116444736000000000ULL, 4},
      {st(2000, 2, 29, 12), 125962560000000000ULL + 12 * kHour, 2},
      {st(2011, 3, 9, 14, 5, 9, 7), 129441531090070000ULL, 3},
      {st(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ULL, 5},
  };
  for (const Case& c : cases) {
    uint64_t got = 0;
    ASSERT_TRUE(qz::fields_to_count(c.fields, &got)) << describe(c.fields);
    EXPECT_EQ(got, c.count) << describe(c.fields);
    SYSTEMTIME back;
    ASSERT_TRUE(qz::count_to_fields(got, &back));
    SYSTEMTIME expected = c.fields;
    // The way there ignores the weekday and the way back computes it, so the expected record needs
    // the real weekday in place of the 0 from the table.
    expected.wDayOfWeek = static_cast<WORD>(c.day_of_week);
    EXPECT_TRUE(same_fields(back, expected)) << describe(back) << " vs " << describe(expected);
  }
}

TEST(Calendar, LastCountsAndTheLimit) {
  SYSTEMTIME t;
  // The last valid count, 9223372036854775807, ends in 4775807 ticks within its second. The
  // milliseconds are cut, not rounded, so they read 477.
  ASSERT_TRUE(qz::count_to_fields(qz::kCountLimit - 1, &t));
  EXPECT_TRUE(same_fields(t, st(30828, 9, 14, 2, 48, 5, 477, 4))) << describe(t);
  // A record with no zero field apart from none being typical of the bad counts: any write by a
  // refused conversion would change at least one of them.
  const SYSTEMTIME untouched = st(2000, 1, 1, 1, 1, 1, 1, 6);
  for (uint64_t bad : {qz::kCountLimit, qz::kCountLimit + 1, ~uint64_t(0)}) {
    t = untouched;
    EXPECT_FALSE(qz::count_to_fields(bad, &t));
    EXPECT_TRUE(same_fields(t, untouched));
  }
}

TEST(Calendar, ValidityOfFields) {
  struct Case {
    SYSTEMTIME fields;
    bool valid;
  };
  // Leap years follow the Gregorian rule: 2000 and 2400 are divisible by 400 and have a 29
  // February, 1700 and 2100 are not and have none. Years run from 1601 to 30827. Year 30828 is
  // refused here although count_to_fields can produce dates in it.
  const Case cases[] = {
      {st(1601, 1, 1), true},           {st(1600, 12, 31, 23, 59, 59, 999), false},
      {st(30827, 12, 31, 23, 59, 59, 999), true}, {st(30828, 1, 1), false},
      {st(65535, 1, 1), false},         {st(0, 1, 1), false},
      {st(2011, 0, 1), false},          {st(2011, 13, 1), false},
      {st(2011, 1, 0), false},          {st(2011, 1, 31), true},
      {st(2011, 1, 32), false},         {st(2011, 2, 28), true},
      {st(2011, 2, 29), false},         {st(2012, 2, 29), true},
      {st(2000, 2, 29), true},          {st(2100, 2, 29), false},
      {st(1700, 2, 29), false},         {st(2400, 2, 29), true},
      {st(2011, 4, 30), true},          {st(2011, 4, 31), false},
      {st(2011, 6, 31), false},         {st(2011, 9, 31), false},
      {st(2011, 11, 31), false},        {st(2011, 12, 31), true},
      {st(2011, 1, 1, 24), false},      {st(2011, 1, 1, 0, 60), false},
      {st(2011, 1, 1, 0, 0, 60), false}, {st(2011, 1, 1, 0, 0, 0, 1000), false},
      {st(2011, 1, 1, 0, 0, 0, 0, 65535), true},  // wDayOfWeek is ignored
  };
  for (const Case& c : cases) {
    // A preset value that must survive a refusal, which shows that a failed conversion leaves its
    // output alone.
    uint64_t got = 12345;
    EXPECT_EQ(qz::fields_to_count(c.fields, &got), c.valid) << describe(c.fields);
    if (!c.valid) EXPECT_EQ(got, 12345u);
  }
}

TEST(Calendar, EveryDayRoundTripsWithConsecutiveWeekdays) {
  // The expected count comes from adding one day per step and not from the library. A month taken
  // as too short would make the first day of the next month differ from it, and one taken as too
  // long would ask for a day that fields_to_count refuses.
  uint64_t expected = 0;
  int weekday = 1;  // 1601-01-01 was a Monday
  for (unsigned year = 1601; year <= 30827; ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned length = qz::gregorian_month_length(year, month);
      for (unsigned day = 1; day <= length; ++day) {
        uint64_t c;
        // ASSERT ends the test at the first bad day. The loop covers more than ten million days,
        // and one early error would otherwise be reported again for the days after it.
        ASSERT_TRUE(qz::fields_to_count(st(year, month, day), &c)) << year << "-" << month << "-" << day;
        ASSERT_EQ(c, expected) << year << "-" << month << "-" << day;
        SYSTEMTIME back;
        // The day's last tick is the hardest one to split: it must still fall on the same date,
        // and the 9999 ticks beyond its last whole millisecond must be dropped to give
        // 23:59:59.999.
        ASSERT_TRUE(qz::count_to_fields(c + qz::kTicksPerDay - 1, &back));
        ASSERT_TRUE(same_fields(back, st(year, month, day, 23, 59, 59, 999, weekday))) << describe(back);
        expected += qz::kTicksPerDay;
        weekday = (weekday + 1) % 7;
      }
    }
  }
}

TEST(Calendar, Comparison) {
  EXPECT_EQ(qz::compare_counts(1, 2), -1);
  EXPECT_EQ(qz::compare_counts(2, 2), 0);
  EXPECT_EQ(qz::compare_counts(3, 2), 1);
  // 2^63 would be negative if the counts were compared as signed numbers and would then sort below
  // 1.
  EXPECT_EQ(qz::compare_counts(qz::kCountLimit, 1), 1);  // unsigned order
  EXPECT_EQ(qz::compare_counts(0, ~uint64_t(0)), -1);
  // The eight bytes all differ, so swapped halves or a wrong shift would be seen: the upper half
  // is 0x01234567 and the lower one 0x89ABCDEF.
  const FILETIME f = qz::filetime_of(0x0123456789ABCDEFULL);
  EXPECT_EQ(f.dwHighDateTime, 0x01234567u);
  EXPECT_EQ(f.dwLowDateTime, 0x89ABCDEFu);
  EXPECT_EQ(qz::count_of(f), 0x0123456789ABCDEFULL);
}

// ---- Platform clock -------------------------------------------------------

TEST(PlatformClock, LocalTimeIsTheClockOfTheTest) {
  for (int tries = 0; tries < 3; ++tries) {
    const SYSTEMTIME before = test_clock();
    const SYSTEMTIME now = qz::os::local_time();
    const SYSTEMTIME after = test_clock();
    // The library's reading lies between two readings of the test. If midnight fell between those
    // two, the round is thrown away and the clocks are read again.
    if (!same_day(before, after)) continue;
    EXPECT_GE(count(now), count(before) - 20 * kMs);  // clocks of different resolution
    EXPECT_LE(count(now), count(after) + 20 * kMs);
    // count() ignores the weekday, so the range check above says nothing about it. Splitting the
    // count computes the weekday from the date, which is then compared with the one the platform
    // filled in.
    uint64_t c = count(now);
    SYSTEMTIME split;
    ASSERT_TRUE(qz::count_to_fields(c, &split));
    EXPECT_EQ(split.wDayOfWeek, now.wDayOfWeek);
    return;
  }
}

TEST(PlatformClock, OffsetFromUtc) { EXPECT_EQ(qz::os::utc_offset_100ns(), platform_offset()); }

#ifndef _WIN32
// The Linux clock follows TZ, changed while the program runs.
TEST(PlatformClock, FollowsTheZoneVariable) {
  struct Case {
    const char* zone;
    int64_t offset;
  };
  // The rows cover no offset, a half hour (11 * kHour / 2 multiplies first and so keeps the half),
  // a zone west of UTC, and daylight saving. In Etc/GMT+5 the sign is the POSIX one, so the offset
  // is minus five hours. XST is UTC+1 and XDT UTC+2, and the result of two hours shows that
  // daylight saving is part of the offset.
  const Case cases[] = {{"UTC", 0},
                        {"Asia/Kolkata", 11 * kHour / 2},
                        {"Etc/GMT+5", -5 * kHour},
                        {"XST-1XDT-2,J1/0,J365/25", 2 * kHour},  // daylight saving all year long
                        {"Asia/Tokyo", 9 * kHour}};
  for (const Case& c : cases) {
    set_zone(c.zone);
    EXPECT_EQ(qz::os::utc_offset_100ns(), c.offset) << c.zone;
    const SYSTEMTIME local = qz::os::local_time();
    const time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    const uint64_t utc_count = count(st(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec));
    // Both counts are unsigned, so for a zone west of UTC the difference wraps. The cast makes it
    // negative again: five hours behind gives -5 * kHour.
    const int64_t seen = static_cast<int64_t>(count(local) - utc_count);
    // time() gives whole seconds and is read after the local clock, which carries milliseconds.
    // The difference can therefore miss the offset by up to a second even when everything is
    // right, so two seconds are allowed.
    EXPECT_NEAR(static_cast<double>(seen), static_cast<double>(c.offset), 2.0 * qz::kTicksPerSecond) << c.zone;
  }
  // Puts back the zone that the constant in platform_offset() stands for.
  set_zone("Asia/Tokyo");
}
#endif

// ---- Month lengths --------------------------------------------------------

TEST(QueryDays, Table) {
  struct Case {
    int year, month, days;
  };
  // The rule here is simpler than in the calendar runtime: a year divisible by 4 is a leap year,
  // so 2100 and 2200 give 29 days for February although fields_to_count refuses 2100-02-29. Years
  // below 1960 and months outside 1 to 12 give -1. There is no upper limit on the year: 65532 is 4
  // * 16383 and gives 29.
  const Case cases[] = {
      {2011, 2, 28}, {2012, 2, 29}, {2000, 2, 29}, {2100, 2, 29}, {2200, 2, 29}, {1960, 1, 31},
      {1960, 2, 29}, {1959, 5, -1}, {1959, 12, -1}, {2011, 0, -1}, {2011, 13, -1}, {2011, 65535, -1},
      {0, 1, -1},    {65535, 1, 31}, {65535, 2, 28}, {65532, 2, 29}, {2011, 1, 31}, {2011, 3, 31},
      {2011, 4, 30}, {2011, 5, 31}, {2011, 6, 30}, {2011, 7, 31}, {2011, 8, 31}, {2011, 9, 30},
      {2011, 10, 31}, {2011, 11, 30}, {2011, 12, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QZ_QueryDays(WORD(c.year), WORD(c.month)), c.days) << c.year << "-" << c.month;
}

// ---- Numeric range checks -------------------------------------------------

TEST(CheckDate, Table) {
  // The result is 1 for a date within the bounds, 0 for one outside and -1 when one of the three
  // dates does not exist.
  struct Case {
    QZ_DATE first, last, tested;
    int result;
  };
  const QZ_DATE a = date(2011, 3, 1), b = date(2011, 3, 31);
  // Both bounds belong to the range, so a range of one day holds that day. All three dates must be
  // valid before the order counts. Valid here means 1601-01-01 to 30827-12-31 with Gregorian leap
  // years, so 2100-02-29 gives -1.
  const Case cases[] = {
      {a, b, date(2011, 3, 9), 1},
      {a, b, a, 1},
      {a, b, b, 1},
      {a, a, a, 1},
      {a, b, date(2011, 2, 28), 0},
      {a, b, date(2011, 4, 1), 0},
      {b, a, date(2011, 3, 9), 0},  // first after last holds nothing
      {b, a, a, 0},
      {b, a, b, 0},
      {date(1601, 1, 1), date(30827, 12, 31), date(1601, 1, 1), 1},
      {date(1601, 1, 1), date(30827, 12, 31), date(30827, 12, 31), 1},
      {date(2011, 2, 30), b, a, -1},
      {a, date(2011, 2, 30), a, -1},
      {a, b, date(2011, 2, 30), -1},
      {b, a, date(2011, 2, 30), -1},  // invalid beats outside
      {date(1600, 12, 31), b, a, -1},
      {a, date(30828, 1, 1), a, -1},
      {a, b, date(2011, 13, 1), -1},
      {a, b, date(2011, 3, 0), -1},
      {a, b, date(2100, 2, 29), -1},
      {date(2000, 2, 29), date(2000, 2, 29), date(2000, 2, 29), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QZ_CheckDate(&c.first, &c.last, &c.tested), c.result)
        << c.first.wYear << "-" << c.first.wMonth << "-" << c.first.wDay << " .. " << c.last.wYear << "-"
        << c.last.wMonth << "-" << c.last.wDay << " ? " << c.tested.wYear << "-" << c.tested.wMonth << "-"
        << c.tested.wDay;
  }
}

TEST(CheckDateTime, Table) {
  struct Case {
    QZ_DATETIME start, end, tested;
    int result;
  };
  const QZ_DATETIME s = date_time(2011, 3, 9, 14, 5, 9), e = date_time(2011, 3, 9, 18, 0, 0);
  // Same results as for dates, to the second: with an end of 18:00:00 that second is inside and
  // 18:00:01 is not. Hour 24, minute 60 and second 60 are refused with -1 and not carried over
  // into the next unit.
  const Case cases[] = {
      {s, e, s, 1},
      {s, e, e, 1},
      {s, e, date_time(2011, 3, 9, 14, 5, 8), 0},
      {s, e, date_time(2011, 3, 9, 18, 0, 1), 0},
      {s, e, date_time(2011, 3, 9, 15, 0, 0), 1},
      {e, s, date_time(2011, 3, 9, 15, 0, 0), 0},
      {s, s, s, 1},
      {date_time(2011, 3, 9, 0, 0, 0), date_time(2011, 3, 9, 23, 59, 59), date_time(2011, 3, 9, 23, 59, 59), 1},
      {date_time(2011, 3, 9, 0, 0, 0), date_time(2011, 3, 9, 23, 59, 59), date_time(2011, 3, 10, 0, 0, 0), 0},
      {date_time(2011, 3, 9, 24, 0, 0), e, s, -1},
      {s, date_time(2011, 3, 9, 0, 60, 0), s, -1},
      {s, e, date_time(2011, 3, 9, 0, 0, 60), -1},
      {s, e, date_time(2011, 2, 29, 12, 0, 0), -1},
      {date_time(1601, 1, 1, 0, 0, 0), date_time(30827, 12, 31, 23, 59, 59), date_time(1601, 1, 1, 0, 0, 0), 1},
      {date_time(1601, 1, 1, 0, 0, 0), date_time(30827, 12, 31, 23, 59, 59), date_time(30827, 12, 31, 23, 59, 59), 1},
      {date_time(1601, 1, 1, 0, 0, 0), date_time(30827, 12, 31, 23, 59, 59), date_time(30828, 1, 1, 0, 0, 0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(QZ_CheckDateTime(&c.start, &c.end, &c.tested), c.result);
}

// Drops the time of day and the weekday, leaving what the date functions take.
QZ_DATE date_of(const SYSTEMTIME& t) { return date(t.wYear, t.wMonth, t.wDay); }
QZ_DATETIME date_time_of(const SYSTEMTIME& t) {
  return date_time(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}
SYSTEMTIME moved(const SYSTEMTIME& t, int64_t ticks) {
  SYSTEMTIME out;
  // A negative shift becomes a large unsigned number, and the sum wraps modulo 2^64 to the right
  // smaller count. The move works on local fields alone, so 24 hours lead to the neighbouring
  // calendar date whatever daylight saving does.
  EXPECT_TRUE(qz::count_to_fields(count(t) + static_cast<uint64_t>(ticks), &out));
  return out;
}

TEST(CheckCurrentDate, AgainstTheClock) {
  for (const char* zone : clock_zones()) {
    SCOPED_TRACE(zone);
    enter_zone(zone);
    on_one_day([](const SYSTEMTIME& now) {
      const QZ_DATE today = date_of(now);
      const QZ_DATE yesterday = date_of(moved(now, -24 * kHour));
      const QZ_DATE tomorrow = date_of(moved(now, 24 * kHour));
      const QZ_DATE bad = date(2011, 2, 29);
      struct Case {
        QZ_DATE first, last;
        int result;
      };
      // Only ranges that hold today give 1. Both bounds on yesterday, both on tomorrow and the
      // reversed pair give 0, and a bound of 29 February 2011 gives -1 on either side.
      const Case cases[] = {
          {today, today, 1},        {yesterday, today, 1}, {today, tomorrow, 1}, {yesterday, yesterday, 0},
          {tomorrow, tomorrow, 0},  {tomorrow, yesterday, 0}, {bad, today, -1},  {today, bad, -1},
      };
      int results[8];
      // The results are stored first and judged only once the day is known not to have changed.
      // Midnight between two of these calls would otherwise turn right answers into failures.
      for (int i = 0; i < 8; ++i) results[i] = QZ_CheckCurrentDate(&cases[i].first, &cases[i].last);
      if (!same_day(now, test_clock())) return false;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i], cases[i].result) << "case " << i;
      return true;
    });
  }
}

TEST(CheckCurrentDateTime, AgainstTheClock) {
  for (const char* zone : clock_zones()) {
    SCOPED_TRACE(zone);
    enter_zone(zone);
    const SYSTEMTIME now = test_clock();
    // The bounds carry their own dates and leave an hour on each side, so midnight during the test
    // does no harm and no retry is needed.
    const QZ_DATETIME hour_ago = date_time_of(moved(now, -kHour)), in_an_hour = date_time_of(moved(now, kHour));
    const QZ_DATETIME bad = date_time(2011, 3, 9, 24, 0, 0);
    EXPECT_EQ(QZ_CheckCurrentDateTime(&hour_ago, &in_an_hour), 1);
    EXPECT_EQ(QZ_CheckCurrentDateTime(&in_an_hour, &hour_ago), 0);
    // With both bounds an hour back, or both an hour ahead, the range is one second long and does
    // not hold the clock.
    EXPECT_EQ(QZ_CheckCurrentDateTime(&hour_ago, &hour_ago), 0);
    EXPECT_EQ(QZ_CheckCurrentDateTime(&in_an_hour, &in_an_hour), 0);
    EXPECT_EQ(QZ_CheckCurrentDateTime(&bad, &in_an_hour), -1);
    EXPECT_EQ(QZ_CheckCurrentDateTime(&hour_ago, &bad), -1);
  }
}

// The end carries milliseconds 0, so the current second as end is already past
// once the clock's milliseconds are above 0; as start it is inside.
TEST(CheckCurrentDateTime, CurrentSecondAsBound) {
  SYSTEMTIME now = test_clock();
  // Waits for a reading with milliseconds above 0, since the first expectation below fails to hold
  // at exactly .000. The hundred rounds of 2 ms only limit the wait, and the assertion after the
  // loop catches the case where it ran out.
  for (int i = 0; i < 100 && now.wMilliseconds == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    now = test_clock();
  }
  ASSERT_GT(now.wMilliseconds, 0);
  // Dropping the milliseconds turns a clock of 14:05:09.007 into a bound of 14:05:09. The clock
  // may move on before the calls below, but that only takes it further past this bound, so both
  // results stay the same.
  const QZ_DATETIME second = date_time_of(now);
  const QZ_DATETIME hour_ago = date_time_of(moved(now, -kHour)), in_an_hour = date_time_of(moved(now, kHour));
  EXPECT_EQ(QZ_CheckCurrentDateTime(&hour_ago, &second), 0);
  EXPECT_EQ(QZ_CheckCurrentDateTime(&second, &in_an_hour), 1);
}

// ---- Moving a SYSTEMTIME --------------------------------------------------

TEST(AddSubSystemTime, Table) {
  struct Case {
    SYSTEMTIME start;
    DWORD amount;
    bool add;
    BOOL result;
    SYSTEMTIME expected;  // the record afterwards
  };
  // Amounts are milliseconds, and 86400000 is one day. The largest DWORD, 4294967295, is 49 days
  // 17:02:47.295 and leads from 1 January to 19 February. Success writes the real weekday even
  // when the amount is 0, while a refusal leaves the whole record as it was. A step of 1 ms past
  // the end of 30827 succeeds, but the resulting year 30828 is refused as a start. A step before
  // 1601 is refused and does not wrap.
  const Case cases[] = {
      {st(2011, 2, 28, 10), 86400000, true, TRUE, st(2011, 3, 1, 10, 0, 0, 0, 2)},
      {st(2011, 3, 9, 14, 5, 9, 7, 6), 3600000, true, TRUE, st(2011, 3, 9, 15, 5, 9, 7, 3)},
      {st(2011, 3, 9, 15, 5, 9, 7), 3600000, false, TRUE, st(2011, 3, 9, 14, 5, 9, 7, 3)},
      {st(2011, 3, 9, 14, 5, 9, 7, 99), 0, true, TRUE, st(2011, 3, 9, 14, 5, 9, 7, 3)},
      {st(2011, 12, 31, 23, 59, 59, 999), 1, true, TRUE, st(2012, 1, 1, 0, 0, 0, 0, 0)},
      {st(2012, 1, 1), 1, false, TRUE, st(2011, 12, 31, 23, 59, 59, 999, 6)},
      {st(2000, 3, 1), 86400000, false, TRUE, st(2000, 2, 29, 0, 0, 0, 0, 2)},
      {st(2100, 3, 1), 86400000, false, TRUE, st(2100, 2, 28, 0, 0, 0, 0, 0)},
      {st(2011, 1, 1), 4294967295u, true, TRUE, st(2011, 2, 19, 17, 2, 47, 295, 6)},
      {st(2011, 2, 19, 17, 2, 47, 295), 4294967295u, false, TRUE, st(2011, 1, 1, 0, 0, 0, 0, 6)},
      {st(1601, 1, 1, 0, 0, 0, 1), 1, false, TRUE, st(1601, 1, 1, 0, 0, 0, 0, 1)},
      {st(1601, 1, 1, 0, 0, 0, 0, 5), 1, false, FALSE, st(1601, 1, 1, 0, 0, 0, 0, 5)},
      {st(1601, 1, 2), 4294967295u, false, FALSE, st(1601, 1, 2)},
      {st(30827, 12, 31, 23, 59, 59, 999), 1, true, TRUE, st(30828, 1, 1, 0, 0, 0, 0, 6)},
      {st(30828, 1, 1), 1, true, FALSE, st(30828, 1, 1)},
      {st(2011, 13, 1, 1, 2, 3, 4, 5), 1000, true, FALSE, st(2011, 13, 1, 1, 2, 3, 4, 5)},
      {st(2011, 13, 1, 1, 2, 3, 4, 5), 1000, false, FALSE, st(2011, 13, 1, 1, 2, 3, 4, 5)},
      {st(2011, 2, 29), 1, true, FALSE, st(2011, 2, 29)},
      {st(2011, 1, 1, 0, 0, 0, 1000), 1, true, FALSE, st(2011, 1, 1, 0, 0, 0, 1000)},
      {st(2011, 1, 1, 24), 1, false, FALSE, st(2011, 1, 1, 24)},
  };
  for (const Case& c : cases) {
    // The functions change the record in place, so they work on a copy and the table row stays
    // usable for the message.
    SYSTEMTIME t = c.start;
    const BOOL result = c.add ? QZ_AddSystemTime(&t, c.amount) : QZ_SubSystemTime(&t, c.amount);
    // A BOOL may use any nonzero value for true, so the two results are compared by whether they
    // are zero and not by value.
    EXPECT_EQ(result != FALSE, c.result != FALSE) << describe(c.start) << (c.add ? " + " : " - ") << c.amount;
    EXPECT_TRUE(same_fields(t, c.expected)) << describe(t) << " expected " << describe(c.expected);
  }
}

// ---- Month and weekday names ----------------------------------------------

TYPED_TEST(DateTimeText, MonthToNumeric) {
  using C = TypeParam;
  struct Case {
    const char* name;
    int month;
  };
  // A name matches only as a whole, in three letters and in either case. Longer or shorter forms,
  // a full stop or a space at either end give -1.
  const Case cases[] = {
      {"Jan", 1}, {"jan", 1},  {"JAN", 1},      {"jAn", 1},  {"Feb", 2},  {"mar", 3},  {"APR", 4},
      {"May", 5}, {"jun", 6},  {"Jul", 7},      {"aug", 8},  {"Sep", 9},  {"oct", 10}, {"Nov", 11},
      {"dec", 12}, {"January", -1}, {"Sept", -1}, {"", -1}, {"Ja", -1}, {"Jan.", -1}, {" Jan", -1},
      {"Jan ", -1}, {"J@N", -1}, {"1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(month_to_numeric(text<C>(c.name).c_str()), c.month) << c.name;
}

TEST(MonthToNumeric, ShiftJisTextsNeverMatch) {
  // Full-width "Ｊａｎ" and a double-byte character whose trail byte is 'a'.
  EXPECT_EQ(QZ_MonthToNumericA("\x82\x69\x82\x81\x82\x8E"), -1);
  EXPECT_EQ(QZ_MonthToNumericA("J\x83\x61n"), -1);
  // The lead byte 0x83 takes 0x4A, the code of J, as its trail byte. The last three bytes alone
  // would spell Jan, so a search inside the text or a skipped lead byte would wrongly find
  // January. The literal is split because the a would otherwise be read as another hex digit.
  EXPECT_EQ(QZ_MonthToNumericA("\x83\x4A""an"), -1);
}

TYPED_TEST(DateTimeText, MonthToString) {
  using C = TypeParam;
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    GuardedBuffer<C> buffer(32);
    EXPECT_EQ(month_to_string(month, buffer.get(), 32), 1);
    EXPECT_EQ(plain(buffer.get()), names[month - 1]);
    // Reading the name back ties both directions together: what one writes, the other maps to the
    // same month.
    EXPECT_EQ(month_to_numeric(buffer.get()), month);
  }
  struct Case {
    int month, capacity, result;
  };
  // Month outside 1-12, or room below a name and its terminator: nothing written.
  const Case refused[] = {{0, 32, 0}, {13, 32, 0}, {-1, 32, 0}, {9, 3, 0}, {9, 1, 0}, {9, 0, 0}, {9, -5, 0}};
  for (const Case& c : refused) {
    // The buffer has four units even where the call claims 32. That is enough because a refused
    // call must write nothing, which the # marks show.
    GuardedBuffer<C> buffer(4, C('#'));
    EXPECT_EQ(month_to_string(c.month, buffer.get(), c.capacity), c.result) << c.month << " " << c.capacity;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], C('#'));
    EXPECT_TRUE(buffer.intact());
  }
  // Four units are the least that works, three letters and the terminator. With 3, one of the
  // refused rows above, the same month gives 0.
  GuardedBuffer<C> exact(4);
  EXPECT_EQ(month_to_string(9, exact.get(), 4), 1);
  EXPECT_EQ(plain(exact.get()), "Sep");
  EXPECT_TRUE(exact.intact());
}

// One date with the names expected for it. The English name is the stem without "day", such as
// Wednes or Satur. The Japanese name is a single character, held as a UTF-16 unit for the wide
// function and as two Shift-JIS bytes for the narrow one.
struct WeekdayCase {
  QZ_DATE date;
  int number;
  const char* english;
  uint16_t japanese_unit;
  const char* japanese_bytes;
};
// The first seven rows cover the weekday numbers 0 to 6, with Sunday as 0. The last three take the
// first and last valid date and the leap day of 2000.
const WeekdayCase kWeekdays[] = {
    {{2011, 3, 13}, 0, "Sun", 0x65E5, "\x93\xFA"},   {{2011, 3, 14}, 1, "Mon", 0x6708, "\x8C\x8E"},
    {{2011, 3, 8}, 2, "Tues", 0x706B, "\x89\xCE"},   {{2011, 3, 9}, 3, "Wednes", 0x6C34, "\x90\x85"},
    {{2011, 3, 10}, 4, "Thurs", 0x6728, "\x96\xD8"}, {{2011, 3, 11}, 5, "Fri", 0x91D1, "\x8B\xE0"},
    {{2011, 3, 12}, 6, "Satur", 0x571F, "\x93\x79"}, {{1601, 1, 1}, 1, "Mon", 0x6708, "\x8C\x8E"},
    {{30827, 12, 31}, 5, "Fri", 0x91D1, "\x8B\xE0"}, {{2000, 2, 29}, 2, "Tues", 0x706B, "\x89\xCE"},
};

TEST(QueryDayOfWeek, WideNames) {
  for (const WeekdayCase& c : kWeekdays) {
    // 99 is no weekday number, so an output that was not written would be noticed.
    WORD number = 99;
    GuardedBuffer<WCHAR> english(32), japanese(32);
    ASSERT_NE(QZ_QueryDayOfWeekW(&c.date, &number, english.get(), japanese.get()), FALSE);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(plain(english.get()), c.english);
    EXPECT_EQ(static_cast<uint16_t>(japanese[0]), c.japanese_unit);
    EXPECT_EQ(japanese[1], WCHAR(0));
    EXPECT_TRUE(english.intact() && japanese.intact());
  }
}

TEST(QueryDayOfWeek, NarrowNames) {
  for (const WeekdayCase& c : kWeekdays) {
    WORD number = 99;
    GuardedBuffer<char> english(32), japanese(32);
    ASSERT_NE(QZ_QueryDayOfWeekA(&c.date, &number, english.get(), japanese.get()), FALSE);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(english.get(), c.english);
    EXPECT_STREQ(japanese.get(), c.japanese_bytes);
    EXPECT_TRUE(english.intact() && japanese.intact());
    WCHAR converted[3] = {};
    // The count returned includes the terminator, so one character gives 2. The conversion shows
    // that the narrow and the wide name are the same character.
    EXPECT_EQ(qz::sjis_to_utf16(japanese.get(), converted, 3), 2);
    EXPECT_EQ(static_cast<uint16_t>(converted[0]), c.japanese_unit);
  }
}

TYPED_TEST(DateTimeText, QueryDayOfWeekOutputsAreOptionalAndUntouchedOnFailure) {
  using C = TypeParam;
  const QZ_DATE valid = date(2011, 3, 9);
  // Each output may be null on its own. The casts tell the compiler which width is meant, which a
  // bare nullptr cannot do.
  EXPECT_NE(query_day_of_week(&valid, nullptr, static_cast<C*>(nullptr), static_cast<C*>(nullptr)), FALSE);
  WORD number = 99;
  EXPECT_NE(query_day_of_week(&valid, &number, static_cast<C*>(nullptr), static_cast<C*>(nullptr)), FALSE);
  EXPECT_EQ(number, 3);
  GuardedBuffer<C> only(32);
  EXPECT_NE(query_day_of_week(&valid, nullptr, only.get(), static_cast<C*>(nullptr)), FALSE);
  EXPECT_EQ(plain(only.get()), "Wednes");

  // These dates break the rules of the calendar runtime. 2100-02-29 is among them, although
  // QZ_QueryDays gives 29 days for that month.
  const QZ_DATE invalid[] = {date(2011, 2, 29), date(1600, 12, 31), date(30828, 1, 1), date(2011, 0, 1),
                             date(2011, 1, 0), date(2100, 2, 29), date(65535, 65535, 65535)};
  for (const QZ_DATE& d : invalid) {
    WORD n = 99;
    GuardedBuffer<C> english(32, C('#')), japanese(32, C('#'));
    EXPECT_EQ(query_day_of_week(&d, &n, english.get(), japanese.get()), FALSE) << d.wYear << "-" << d.wMonth;
    EXPECT_EQ(n, 99);
    EXPECT_EQ(english[0], C('#'));
    EXPECT_EQ(japanese[0], C('#'));
    // With all outputs null the result still tells whether the date exists.
    EXPECT_EQ(query_day_of_week(&d, nullptr, static_cast<C*>(nullptr), static_cast<C*>(nullptr)), FALSE);
  }
}

// ---- Formatting -----------------------------------------------------------

TYPED_TEST(DateTimeText, DateString) {
  using C = TypeParam;
  struct Case {
    QZ_DATE date;
    char separator;
    const char* expected;
  };
  // The formatter does not check the date. Year, month and day are padded with zeros to 4, 2 and 2
  // digits, and larger numbers are written in full, so day 100 takes three places.
  const Case cases[] = {
      {{2011, 3, 9}, '/', "2011/03/09"},   {{2011, 3, 9}, '-', "2011-03-09"},
      {{800, 1, 1}, '/', "0800/01/01"},    {{0, 0, 0}, '.', "0000.00.00"},
      {{12345, 13, 45}, '/', "12345/13/45"}, {{65535, 65535, 65535}, '/', "65535/65535/65535"},
      {{7, 100, 9}, ' ', "0007 100 09"},
  };
  for (const Case& c : cases) {
    // 18 units hold the longest text, three numbers of five digits with two separators (17), and
    // the terminator. The returned length leaves the terminator out.
    GuardedBuffer<C> buffer(18);
    const int n = date_string(&c.date, buffer.get(), C(c.separator));
    EXPECT_EQ(plain(buffer.get()), c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
    EXPECT_TRUE(buffer.intact());
  }
}

TYPED_TEST(DateTimeText, TimeString) {
  using C = TypeParam;
  struct Case {
    QZ_TIME time;
    const char* expected;
  };
  // Numbers are padded to two digits and not checked or cut, so 99:100:07 is written as it stands.
  // The longest text again has 17 characters, which the buffer of 18 just holds.
  const Case cases[] = {
      {{9, 5, 0}, "09:05:00"},     {{14, 5, 9}, "14:05:09"},      {{23, 59, 59}, "23:59:59"},
      {{0, 0, 0}, "00:00:00"},     {{99, 100, 7}, "99:100:07"},   {{65535, 65535, 65535}, "65535:65535:65535"},
  };
  for (const Case& c : cases) {
    GuardedBuffer<C> buffer(18);
    EXPECT_EQ(time_string(&c.time, buffer.get()), static_cast<int>(std::strlen(c.expected)));
    EXPECT_EQ(plain(buffer.get()), c.expected);
    EXPECT_TRUE(buffer.intact());
  }
}

TYPED_TEST(DateTimeText, SystemTimeString) {
  using C = TypeParam;
  struct Case {
    SYSTEMTIME time;
    int milliseconds;
    char date_separator, date_time_separator;
    const char* expected;
  };
  const SYSTEMTIME t = st(2011, 3, 9, 14, 5, 9, 7, 3);
  // Any nonzero switch adds the milliseconds, even -7. They have at least three digits, and 1000
  // is written with four. The weekday in the record does not appear in the text.
  const Case cases[] = {
      {t, 1, '/', ' ', "2011/03/09 14:05:09.007"},
      {t, 0, '/', ' ', "2011/03/09 14:05:09"},
      {t, 0, '-', 'T', "2011-03-09T14:05:09"},
      {t, -7, '-', 'T', "2011-03-09T14:05:09.007"},
      {st(2011, 3, 9, 14, 5, 9, 1000), 1, '/', ' ', "2011/03/09 14:05:09.1000"},
      {st(800, 1, 2, 3, 4, 5, 6), 1, '.', '_', "0800.01.02_03:04:05.006"},
      {st(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535), 0, '/', ' ',
       "65535/65535/65535 65535:65535:65535"},
      {st(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535), 1, '/', ' ',
       "65535/65535/65535 65535:65535:65535.65535"},
  };
  for (const Case& c : cases) {
    // Date and time take up to 17 characters each and one separator between them, which makes 35
    // and a terminator. The milliseconds add a point and up to five digits, so 42 units are needed
    // with them and 36 without.
    const int room = c.milliseconds ? 42 : 36;
    GuardedBuffer<C> buffer(room);
    const int n = system_time_string(&c.time, buffer.get(), c.milliseconds, C(c.date_separator),
                                        C(c.date_time_separator));
    EXPECT_EQ(plain(buffer.get()), c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
    EXPECT_TRUE(buffer.intact());
  }
}

// The separators are written as the one unit given, whatever its value.
TEST(SystemTimeString, SeparatorUnitsUnchanged) {
  const SYSTEMTIME t = st(2011, 3, 9, 14, 5, 9, 7);
  char narrow[42];
  // 0x81 is the lead byte of a double-byte character in Shift-JIS, yet it must come out as that
  // single byte with no second one added. The length of 19 is 10 for the date, 1 for the separator
  // and 8 for the time.
  EXPECT_EQ(QZ_SystemTimeStringA(&t, narrow, 0, '\xA5', '\x81'), 19);
  // The literals are broken after each \xA5 because a hex escape would otherwise swallow the
  // digits that follow.
  EXPECT_EQ(qztest::hex(narrow), qztest::hex("2011\xA5""03\xA5""09\x81""14:05:09"));
  WCHAR wide[42];
  EXPECT_EQ(QZ_SystemTimeStringW(&t, wide, 0, WCHAR(0x5E74), WCHAR(0x3000)), 19);
  // Index 4 is the first place after the four digits of the year, and index 10 the first after the
  // ten characters of the date.
  EXPECT_EQ(static_cast<uint16_t>(wide[4]), 0x5E74);
  EXPECT_EQ(static_cast<uint16_t>(wide[10]), 0x3000);
}

// Local text of a UTC count by the offset of the test's zone.
template <class C>
std::string expected_local_text(uint64_t utc, int milliseconds) {
  SYSTEMTIME local;
  // A negative offset works through wrapping: the cast makes it a large unsigned number, and the
  // sum comes out smaller than the UTC count.
  EXPECT_TRUE(qz::count_to_fields(utc + static_cast<uint64_t>(platform_offset()), &local));
  char buffer[42];
  // The text is built with the narrow formatter for either C, since callers compare it with
  // plain(), which gives bytes as well.
  QZ_SystemTimeStringA(&local, buffer, milliseconds, '/', ' ');
  return buffer;
}

TYPED_TEST(DateTimeText, FileTimeString) {
  using C = TypeParam;
  struct Case {
    SYSTEMTIME utc;
    int milliseconds;
    const char* tokyo;  // the text at UTC+9
  };
  // The rows cross a year's end and reach a leap day through the shift: 20:00 UTC on 31 December
  // is 05:00 on 1 January at UTC+9. The last row ends in year 30828, which works because only
  // count_to_fields has to accept the shifted time.
  const Case cases[] = {
      {st(2011, 3, 9, 5, 5, 9), 0, "2011/03/09 14:05:09"},
      {st(2011, 3, 9, 5, 5, 9, 7), 1, "2011/03/09 14:05:09.007"},
      {st(2011, 12, 31, 20, 0, 0), 0, "2012/01/01 05:00:00"},
      {st(2012, 2, 28, 15, 0, 0), 0, "2012/02/29 00:00:00"},
      {st(30827, 12, 31, 23, 59, 59, 999), 1, "30828/01/01 08:59:59.999"},
  };
  for (const Case& c : cases) {
    const FILETIME f = qz::filetime_of(count(c.utc));
    GuardedBuffer<C> buffer(42);
    ASSERT_NE(file_time_string(&f, buffer.get(), c.milliseconds, C('/'), C(' ')), FALSE) << describe(c.utc);
    EXPECT_EQ(plain(buffer.get()), expected_local_text<C>(count(c.utc), c.milliseconds));
    // The fixed texts hold only at UTC+9. The comparison before this one takes the offset from the
    // platform and so holds in other zones too.
    if (platform_offset() == 9 * kHour) EXPECT_EQ(plain(buffer.get()), c.tokyo);
    EXPECT_TRUE(buffer.intact());
  }
}

TYPED_TEST(DateTimeText, FileTimeStringRefusesCountsThatAreNoTime) {
  using C = TypeParam;
  // 2^63 and above are no time; near 2^64 a shift by the offset must not wrap
  // into 1601, and 1601 minus a westward offset must not wrap into the far future.
  const int64_t offset = platform_offset();
  // The last value shows the danger of wrapping: 2^64 - 1 less one hour, shifted by nine hours,
  // would come out as eight hours less one tick and read as 07:59 on 1601-01-01.
  std::vector<uint64_t> bad = {qz::kCountLimit, qz::kCountLimit + 1, ~uint64_t(0), ~uint64_t(0) - kHour};
  // East of UTC this count is still below the limit by itself and reaches it exactly once the
  // offset is added. The check therefore has to cover the shifted count too.
  if (offset > 0) bad.push_back(qz::kCountLimit - static_cast<uint64_t>(offset));
  if (offset < 0) bad.push_back(0);
  for (uint64_t value : bad) {
    const FILETIME f = qz::filetime_of(value);
    GuardedBuffer<C> buffer(42, C('#'));
    EXPECT_EQ(file_time_string(&f, buffer.get(), 1, C('/'), C(' ')), FALSE) << value;
    EXPECT_EQ(buffer[0], C('#'));
  }
}

// The offset of local time from UTC in force now, read by the test itself.
int64_t offset_now() {
#ifdef _WIN32
  return platform_offset();
#else
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC and includes daylight saving. Unlike platform_offset() on
  // Linux, this function follows the zone that is set at the moment.
  return static_cast<int64_t>(local.tm_gmtoff) * qz::kTicksPerSecond;
#endif
}

// Both directions shift by the offset in force now, not by the one in force at
// the time converted: in a zone with daylight saving (on Linux; under Wine the
// platform's zone) a winter and a summer time get the same shift.
TYPED_TEST(DateTimeText, FileTimesShiftByTheOffsetInForceNow) {
  using C = TypeParam;
  // This zone is UTC+1 in winter and UTC+2 from the last Sunday of March to the last Sunday of
  // October. While the test runs in winter, both samples at 12:00 UTC have to read 13:00, and
  // while it runs in summer both have to read 14:00.
  enter_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t offset = offset_now();
  for (const SYSTEMTIME& utc : {st(2011, 1, 15, 12, 0, 0, 250), st(2011, 7, 15, 12, 0, 0, 250)}) {
    SYSTEMTIME local;
    ASSERT_TRUE(qz::count_to_fields(count(utc) + static_cast<uint64_t>(offset), &local));
    char expected[42];
    QZ_SystemTimeStringA(&local, expected, 1, '-', 'T');
    const FILETIME f = qz::filetime_of(count(utc));
    GuardedBuffer<C> buffer(42);
    ASSERT_NE(file_time_string(&f, buffer.get(), 1, C('-'), C('T')), FALSE) << describe(utc);
    EXPECT_EQ(plain(buffer.get()), expected) << describe(utc);
    FILETIME back{};
    ASSERT_NE(string_file_time(text<C>(expected).c_str(), &back, C('-'), C('T')), FALSE) << expected;
    // Reading takes off the same offset that writing added, so the count returns unchanged for
    // both dates, even for the one whose own season has another offset.
    EXPECT_EQ(qz::count_of(back), count(utc)) << expected;
  }
  // Needed by the tests that follow, which rely on the fixed nine hours of platform_offset().
  enter_zone("Asia/Tokyo");
}

TYPED_TEST(DateTimeText, ClockFormatters) {
  using C = TypeParam;
  on_one_day([](const SYSTEMTIME& before) {
    // The sizes are those of the longest texts the formatters can write: 18 for a date or a time,
    // 36 for both and 42 with milliseconds.
    GuardedBuffer<C> date_text(18), time_text(18), plain_text(36), ms_text(42);
    const int nd = current_date_string(date_text.get(), C('.'));
    const int nt = current_time_string(time_text.get());
    const int ndt = current_date_time_string(plain_text.get(), 0, C('-'), C('T'));
    const int nms = current_date_time_string(ms_text.get(), 1, C('/'), C(' '));
    const SYSTEMTIME after = test_clock();
    // Comes before the first expectation, so a round that crossed midnight is repeated without
    // leaving failures behind.
    if (!same_day(before, after)) return false;
    char expected[42];
    QZ_DATE today = date_of(before);
    QZ_DateStringA(&today, expected, '.');
    EXPECT_EQ(plain(date_text.get()), expected);
    EXPECT_EQ(nd, 10);
    // Texts of one day in these layouts sort as the times they show.
    char low[42], high[42];
    // The readings before and after the calls give the lowest and highest time the text may show.
    // The numbers have a fixed width with leading zeros, so comparing strings compares times.
    QZ_TIME t0{before.wHour, before.wMinute, before.wSecond}, t1{after.wHour, after.wMinute, after.wSecond};
    QZ_TimeStringA(&t0, low);
    QZ_TimeStringA(&t1, high);
    EXPECT_GE(plain(time_text.get()), std::string(low));
    EXPECT_LE(plain(time_text.get()), std::string(high));
    EXPECT_EQ(nt, 8);
    QZ_SystemTimeStringA(&before, low, 0, '-', 'T');
    QZ_SystemTimeStringA(&after, high, 0, '-', 'T');
    EXPECT_GE(plain(plain_text.get()), std::string(low));
    EXPECT_LE(plain(plain_text.get()), std::string(high));
    EXPECT_EQ(ndt, 19);
    QZ_SystemTimeStringA(&before, low, 1, '/', ' ');
    QZ_SystemTimeStringA(&after, high, 1, '/', ' ');
    // Clocks of different resolution: compare to the second.
    EXPECT_GE(plain(ms_text.get()).substr(0, 19), std::string(low).substr(0, 19));
    EXPECT_LE(plain(ms_text.get()).substr(0, 19), std::string(high).substr(0, 19));
    // 19 characters for date and time, then the point at index 19 and three digits.
    EXPECT_EQ(nms, 23);
    EXPECT_EQ(plain(ms_text.get())[19], '.');
    return true;
  });
}

// ---- Lenient readers ------------------------------------------------------

struct DateReadCase {
  const char* text;
  char separator;
  int result;
  int year, month, day;
};
// Only an empty text gives 0. Numbers are not checked as dates, missing pieces read as 0 and extra
// ones are ignored. A piece is read up to its first unfit character, so 2011-03-09 with the
// separator / is one piece and gives the year alone. Values keep their low 16 bits: 70000 - 65536
// is 4464 and -1 is 65535. 99999999999 is first clamped to 2147483647, whose low 16 bits are
// 65535.
const DateReadCase kDateReads[] = {
    {"2011/03/09", '/', 1, 2011, 3, 9},
    {"2011/3/9", '/', 1, 2011, 3, 9},
    {" 2011/ 3/ 9", '/', 1, 2011, 3, 9},
    {"2011/13/45", '/', 1, 2011, 13, 45},
    {"2011", '/', 1, 2011, 0, 0},
    {"", '/', 0, 0, 0, 0},
    {"2011-03-09", '/', 1, 2011, 0, 0},
    {"2011-03-09", '-', 1, 2011, 3, 9},
    {"-1/70000/9", '/', 1, 65535, 4464, 9},
    {"2011/03/09/77", '/', 1, 2011, 3, 9},
    {"//", '/', 1, 0, 0, 0},
    {"abc/x1/+7", '/', 1, 0, 0, 7},
    {"99999999999/-99999999999/65536", '/', 1, 65535, 0, 0},  // clamped to the 32-bit range, low 16 bits
    {"2011/03/09.5", '/', 1, 2011, 3, 9},
    {"\"2011\"/\"03\"/\"09\"", '/', 1, 2011, 3, 9},  // quoted fields lose their quotes
};

TYPED_TEST(DateTimeText, StringDate) {
  using C = TypeParam;
  for (const DateReadCase& c : kDateReads) {
    // The preset values differ from the expected ones, so a field that is missing in the text has
    // to be set to 0 and not just left alone.
    QZ_DATE d{111, 222, 333};
    const qztest::ExactText<C> t(text<C>(c.text).c_str());
    // Taken after the text is built, so that only blocks allocated by the reader count. The same
    // number after the call means that its lists were released.
    const long blocks = qz::test_hooks::live_blocks();
    EXPECT_EQ(string_date(t.get(), &d, C(c.separator)), c.result) << c.text;
    EXPECT_EQ(d.wYear, c.year) << c.text;
    EXPECT_EQ(d.wMonth, c.month) << c.text;
    EXPECT_EQ(d.wDay, c.day) << c.text;
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks) << c.text;
  }
}

// Stray quotes: what the pieces hold is the splitter's affair; the readers
// still succeed, read nothing past the text and release their lists.
TYPED_TEST(DateTimeText, ReadersTakeStrayQuotes) {
  using C = TypeParam;
  const char* const texts[] = {"\"", "\"\"", "\"\"\"", "\"2011/03\"", "2011/\"03/09", "\"2011\"/03/\"",
                               "\"/\"/\"", "\"2011/03/09 14:05:09.5\"", "\"T\"", "\"2011-03-09\"T\"14:05:09\""};
  for (const char* t : texts) {
    const qztest::ExactText<C> exact(text<C>(t).c_str());
    const long blocks = qz::test_hooks::live_blocks();
    QZ_DATE d;
    EXPECT_EQ(string_date(exact.get(), &d, C('/')), 1) << t;
    QZ_TIME tm;
    EXPECT_EQ(string_time(exact.get(), &tm), 1) << t;
    QZ_DATETIME dt;
    // The results of these two calls are not checked, because whether both parts are found depends
    // on how the quotes split. The calls above have a fixed result, since a text that is not empty
    // is enough for them.
    string_date_time(exact.get(), &dt, C('/'), C(' '));
    FILETIME f;
    string_file_time(exact.get(), &f, C('-'), C('T'));
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks) << t;
  }
}

TYPED_TEST(DateTimeText, StringTime) {
  using C = TypeParam;
  struct Case {
    const char* text;
    int result, hour, minute, second;
  };
  // Like the date reader this one checks no ranges, so 99:99:99 is read as it stands. Missing
  // pieces are 0, a fourth piece is ignored and 09.007 stops at the point and gives 9.
  const Case cases[] = {
      {"14:05:09", 1, 14, 5, 9}, {"12:34", 1, 12, 34, 0}, {"9", 1, 9, 0, 0},         {"", 0, 0, 0, 0},
      {"99:99:99", 1, 99, 99, 99}, {"1:2:3:4", 1, 1, 2, 3}, {"14:05:09.007", 1, 14, 5, 9}, {"x:y:z", 1, 0, 0, 0},
      {":", 1, 0, 0, 0},          {"-1:70000:9", 1, 65535, 4464, 9},
  };
  for (const Case& c : cases) {
    QZ_TIME t{7, 7, 7};
    EXPECT_EQ(string_time(text<C>(c.text).c_str(), &t), c.result) << c.text;
    EXPECT_EQ(t.wHour, c.hour) << c.text;
    EXPECT_EQ(t.wMinute, c.minute) << c.text;
    EXPECT_EQ(t.wSecond, c.second) << c.text;
  }
}

TYPED_TEST(DateTimeText, StringDateTime) {
  using C = TypeParam;
  struct Case {
    std::string text;
    char date_separator, date_time_separator;
    int result;
    QZ_DATETIME expected;
  };
  const QZ_DATETIME zero{0, 0, 0, 0, 0, 0};
  // Date and time must both be there and not be empty, or the result is 0 and the record is all
  // zero. A third part is ignored. At the limit of 31 characters, 21 zeros and the 10 of the date
  // still fit and 22 do not. For the time, with its 8 characters, the limit lies between 23 and 24
  // zeros.
  const Case cases[] = {
      {"2011/03/09 14:05:09", '/', ' ', 1, {2011, 3, 9, 14, 5, 9}},
      {"2011-03-09T14:05:09", '-', 'T', 1, {2011, 3, 9, 14, 5, 9}},
      {"2011/03/09 14:05:09.007", '/', ' ', 1, {2011, 3, 9, 14, 5, 9}},
      {"2011/03/09 14:05", '/', ' ', 1, {2011, 3, 9, 14, 5, 0}},
      {"2011/03/09 14:05:09 extra", '/', ' ', 1, {2011, 3, 9, 14, 5, 9}},
      {"2011/13/45 99:99:99", '/', ' ', 1, {2011, 13, 45, 99, 99, 99}},
      {"-1/70000/9 -1:70000:9", '/', ' ', 1, {65535, 4464, 9, 65535, 4464, 9}},
      {"2011/03/09", '/', ' ', 0, zero},
      {"2011/03/09 ", '/', ' ', 0, zero},
      {" 14:05:09", '/', ' ', 0, zero},
      {"", '/', ' ', 0, zero},
      // The part buffers hold 31 characters: a longer part is refused, not cut.
      {repeat('0', 21) + "2011/03/09 14:05:09", '/', ' ', 1, {2011, 3, 9, 14, 5, 9}},
      {repeat('0', 22) + "2011/03/09 14:05:09", '/', ' ', 0, zero},
      {"2011/03/09 " + repeat('0', 23) + "14:05:09", '/', ' ', 1, {2011, 3, 9, 14, 5, 9}},
      {"2011/03/09 " + repeat('0', 24) + "14:05:09", '/', ' ', 0, zero},
      {"2011/03/09 14:05:09" + repeat('9', 200), '/', ' ', 0, zero},
  };
  for (const Case& c : cases) {
    // Preset with values other than zero, so that a refusal has to clear the record.
    // string_file_time behaves differently and leaves its output alone.
    QZ_DATETIME d{1, 2, 3, 4, 5, 6};
    const qztest::ExactText<C> t(text<C>(c.text.c_str()).c_str());
    EXPECT_EQ(string_date_time(t.get(), &d, C(c.date_separator), C(c.date_time_separator)), c.result) << c.text;
    EXPECT_EQ(std::memcmp(&d, &c.expected, sizeof d), 0)
        << c.text << ": " << d.wYear << " " << d.wMonth << " " << d.wDay << " " << d.wHour << " " << d.wMinute
        << " " << d.wSecond;
  }
}

// UTC count of a local date and time by the offset of the test's zone.
uint64_t local_to_utc(const SYSTEMTIME& local) { return count(local) - static_cast<uint64_t>(platform_offset()); }

TYPED_TEST(DateTimeText, StringFileTime) {
  using C = TypeParam;
  struct Case {
    const char* text;
    char date_separator, date_time_separator;
    bool ok;
    SYSTEMTIME local;
  };
  const SYSTEMTIME none{};
  // The digits after the point are a number of milliseconds and not a decimal fraction: .5 means 5
  // ms. 1000 is out of range and refused, while 65536 becomes 0 when cut to 16 bits and passes.
  // The reader refuses dates that do not exist. Local 1601-01-01 00:00 is refused east of UTC
  // because its UTC time would lie before the first count: at UTC+9 by nine hours.
  const Case cases[] = {
      {"2011-03-09T14:05:09.007", '-', 'T', true, st(2011, 3, 9, 14, 5, 9, 7)},
      {"2011-03-09T14:05:09", '-', 'T', true, st(2011, 3, 9, 14, 5, 9)},
      {"2011-03-09T14:05", '-', 'T', true, st(2011, 3, 9, 14, 5, 0)},
      {"2011-03-09T14:05:09.1.2", '-', 'T', true, st(2011, 3, 9, 14, 5, 9, 0)},
      {"2011-03-09T14:05:09.999", '-', 'T', true, st(2011, 3, 9, 14, 5, 9, 999)},
      {"2011-03-09T14:05:09.", '-', 'T', true, st(2011, 3, 9, 14, 5, 9, 0)},
      {"2011-03-09T.5", '-', 'T', true, st(2011, 3, 9, 0, 0, 0, 5)},
      {"2011/03/09 14:05:09.5", '/', ' ', true, st(2011, 3, 9, 14, 5, 9, 5)},
      {"2011-03-09T14:05:09TZ", '-', 'T', true, st(2011, 3, 9, 14, 5, 9)},
      {"2011-03-09T14:05:09.1000", '-', 'T', false, none},
      {"2011-03-09T14:05:09.65536", '-', 'T', true, st(2011, 3, 9, 14, 5, 9, 0)},  // low 16 bits
      {"2011-02-30T00:00:00", '-', 'T', false, none},
      {"2011-03-09", '-', 'T', false, none},
      {"2011-03-09T", '-', 'T', false, none},
      {"T14:05:09", '-', 'T', false, none},
      {"", '-', 'T', false, none},
      {"2011/03/09T14:05:09", '-', 'T', false, none},
      {"2011-03-09T24:00:00", '-', 'T', false, none},
      {"1601-01-01T00:00:00", '-', 'T', platform_offset() <= 0, st(1601, 1, 1)},
      {"1601-01-02T00:00:00", '-', 'T', true, st(1601, 1, 2)},
      {"30827-12-31T23:59:59.999", '-', 'T', true, st(30827, 12, 31, 23, 59, 59, 999)},
      {"30828-01-01T00:00:00", '-', 'T', false, none},
  };
  for (const Case& c : cases) {
    // Marks that a failing call must leave in place. The two halves differ, so a write to either
    // one is seen.
    FILETIME f{0xDEADBEEF, 0xFEEDFACE};
    const qztest::ExactText<C> t(text<C>(c.text).c_str());
    const long blocks = qz::test_hooks::live_blocks();
    const BOOL result = string_file_time(t.get(), &f, C(c.date_separator), C(c.date_time_separator));
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks) << c.text;
    // ASSERT and not EXPECT, because what the output should hold depends on whether the call
    // succeeded.
    ASSERT_EQ(result != FALSE, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(qz::count_of(f), local_to_utc(c.local)) << c.text;
    } else {
      EXPECT_EQ(f.dwLowDateTime, 0xDEADBEEFu) << c.text;
      EXPECT_EQ(f.dwHighDateTime, 0xFEEDFACEu) << c.text;
    }
  }
}

// Written and read back, a file time keeps its count to the millisecond.
TYPED_TEST(DateTimeText, FileTimeTextRoundTrip) {
  using C = TypeParam;
  // The samples have no part finer than a millisecond. The text carries only milliseconds, so
  // further ticks would be lost on the way.
  const SYSTEMTIME samples[] = {st(2011, 3, 9, 5, 5, 9, 7), st(1999, 12, 31, 23, 59, 59, 999),
                                st(2024, 2, 29, 12), st(9999, 12, 31, 1, 2, 3, 4)};
  for (const SYSTEMTIME& s : samples) {
    const FILETIME f = qz::filetime_of(count(s));
    C buffer[42];
    ASSERT_NE(file_time_string(&f, buffer, 1, C('-'), C('T')), FALSE);
    FILETIME back{};
    ASSERT_NE(string_file_time(buffer, &back, C('-'), C('T')), FALSE) << plain(buffer);
    EXPECT_EQ(qz::count_of(back), qz::count_of(f)) << plain(buffer);
  }
}

// The narrow readers split by characters: the trail byte 0x5C of a double-byte
// character is no separator.
TEST(NarrowReaders, DoubleByteCharactersAreNeverCut) {
  QZ_DATE d;
  // The second piece is 03 followed by one double-byte character, and the next byte is the real
  // separator. Splitting by bytes would cut at 0x5C as well, leave an empty third piece and give
  // day 0.
  EXPECT_EQ(QZ_StringDateA("2011\\03\x83\x5C\\09", &d, '\\'), 1);
  EXPECT_EQ(d.wYear, 2011);
  EXPECT_EQ(d.wMonth, 3);
  EXPECT_EQ(d.wDay, 9);
  QZ_DATETIME dt;
  EXPECT_EQ(QZ_StringDateTimeA("2011/03/09\x83\x5C\\14:05:09", &dt, '/', '\\'), 1);
  const QZ_DATETIME expected{2011, 3, 9, 14, 5, 9};
  EXPECT_EQ(std::memcmp(&dt, &expected, sizeof dt), 0);
  // Here the only 0x5C is a trail byte, so the text has a single part and is refused. A split by
  // bytes would find 14:05 behind it and succeed.
  EXPECT_EQ(QZ_StringDateTimeA("2011/03/09\x83\x5C""14:05", &dt, '/', '\\'), 0);
  // 0x83 0x54 ends in the byte of 'T'.
  FILETIME f;
  EXPECT_NE(QZ_StringFileTimeA("2011-03-09\x83\x54T14:05:09", &f, '-', 'T'), FALSE);
  EXPECT_EQ(qz::count_of(f), local_to_utc(st(2011, 3, 9, 14, 5, 9)));
}

TYPED_TEST(DateTimeText, ReadersReleaseTheirListsWhenAllocationFails) {
  using C = TypeParam;
  // Built before a failure is set up, so that the failure can only hit the readers.
  const auto t = text<C>("2011-03-09T14:05:09.007");
  // The failure is set once for three readers called in a row, so a growing nth moves it through
  // their allocations. At each position the readers must either succeed fully or fail cleanly.
  for (long nth = 1; nth <= 12; ++nth) {
    const long blocks = qz::test_hooks::live_blocks();
    qz::test_hooks::fail_allocation(nth);
    FILETIME f{1, 2};
    const BOOL ok = string_file_time(t.c_str(), &f, C('-'), C('T'));
    QZ_DATETIME dt{1, 2, 3, 4, 5, 6};
    const int dt_ok = string_date_time(t.c_str(), &dt, C('-'), C('T'));
    QZ_DATE d{1, 2, 3};
    const int d_ok = string_date(t.c_str(), &d, C('-'));
    // Switched off before the checks, so that a failure that has not happened yet cannot hit later
    // calls.
    qz::test_hooks::fail_allocation(0);
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks) << nth;
    // There are two allowed outcomes, the right count or the untouched record. A half-written time
    // would fail both.
    if (ok) EXPECT_EQ(qz::count_of(f), local_to_utc(st(2011, 3, 9, 14, 5, 9, 7))) << nth;
    else EXPECT_TRUE(f.dwLowDateTime == 1 && f.dwHighDateTime == 2) << nth;
    // A reader that fails leaves its record all zero; one that succeeds read it all.
    const QZ_DATETIME read_dt = dt_ok ? QZ_DATETIME{2011, 3, 9, 14, 5, 9} : QZ_DATETIME{0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&dt, &read_dt, sizeof dt), 0) << nth;
    const QZ_DATE read_d = d_ok ? QZ_DATE{2011, 3, 9} : QZ_DATE{0, 0, 0};
    EXPECT_EQ(std::memcmp(&d, &read_d, sizeof d), 0) << nth;
  }
}

// ---- Date-text checks -----------------------------------------------------

struct TextCheckCase {
  // One row for the checks of a date text against two bounds. Strings are used instead of literals
  // so that rows can be padded with repeat().
  std::string first, last, tested;
  int closed, open;  // results with the inclusive switch nonzero and 0
};

// Runs a check of three texts over a table, with the switch nonzero and 0; each
// text in a block of exactly its size.
template <class C, size_t N, class Check>
void expect_text_checks(const TextCheckCase (&cases)[N], Check check) {
  for (const TextCheckCase& c : cases) {
    const qztest::ExactText<C> a(text<C>(c.first.c_str()).c_str()), b(text<C>(c.last.c_str()).c_str()),
        t(text<C>(c.tested.c_str()).c_str());
    // The order of the arguments is first bound, last bound, tested text, switch. Both switch
    // values run on the same texts, so a row shows directly whether a bound itself counts.
    EXPECT_EQ(check(a.get(), b.get(), t.get(), 1), c.closed) << c.first << " " << c.last << " " << c.tested;
    EXPECT_EQ(check(a.get(), b.get(), t.get(), 0), c.open) << c.first << " " << c.last << " " << c.tested;
  }
}

TYPED_TEST(DateTimeText, CheckStringDate) {
  using C = TypeParam;
  // A date stands for a time of day: the first bound for 00:00:00, the last for 23:59:59 and the
  // tested date for 12:00:00. So a tested date equal to a bound lies strictly inside and passes
  // with the switch at 0 as well. A bound that brings its own T12:00:00 keeps it, meets the tested
  // noon exactly and passes only with the switch on. The rows start at 1601-01-02 because at UTC+9
  // midnight of the day before has no UTC count.
  const TextCheckCase cases[] = {
      {"2011-03-01", "2011-03-31", "2011-03-09", 1, 1},
      {"2011-03-01", "2011-03-31", "2011-03-01", 1, 1},
      {"2011-03-01", "2011-03-31", "2011-03-31", 1, 1},
      {"2011-03-01", "2011-03-31", "2011-04-01", 0, 0},
      {"2011-03-01", "2011-03-31", "2011-02-28", 0, 0},
      {"2011-03-31", "2011-03-01", "2011-03-09", 0, 0},
      {"2011-03-09", "2011-03-09", "2011-03-09", 1, 1},
      {"2011-3-1", "2011-3-31", "2011-3-9", 1, 1},
      {"2011-03-09T12:00:00", "2011-03-10", "2011-03-09", 1, 0},
      {"2011-03-08", "2011-03-09T12:00:00", "2011-03-09", 1, 0},
      {"2011/03/09", "2011-03-31", "2011-03-09", -1, -1},
      {"2011-03-01", "2011/03/09", "2011-03-09", -1, -1},
      {"2011-03-01", "2011-03-31", "2011/03/09", -1, -1},
      {"2011-02-30", "2011-03-31", "2011-03-09", -1, -1},
      {"2011-03-01", "2011-03-31", "2011-02-30", -1, -1},
      {"2011-03-01", "2011-02-30", "2011-03-09", -1, -1},
      {"", "2011-03-31", "2011-03-09", -1, -1},
      {"2011-03-31", "2011-03-01", "", -1, -1},  // unreadable beats outside
      {"1601-01-02", "30827-12-31", "2011-03-09", 1, 1},
      {"1601-01-02", "30828-01-01", "2011-03-09", -1, -1},
      // 22 characters fit with the appended time of day; 23 are refused.
      {repeat('0', 12) + "2011-03-01", "2011-03-31", "2011-03-09", 1, 1},
      {repeat('0', 13) + "2011-03-01", "2011-03-31", "2011-03-09", -1, -1},
      {"2011-03-01", "2011-03-31", repeat('0', 12) + "2011-03-09", 1, 1},
      {"2011-03-01", "2011-03-31", repeat('0', 13) + "2011-03-09", -1, -1},
      {"2011-03-01", repeat('0', 100) + "2011-03-31", "2011-03-09", -1, -1},
  };
  expect_text_checks<C>(cases, [](const C* a, const C* b, const C* t, int i) { return check_string_date(a, b, t, i); });
}

TYPED_TEST(DateTimeText, CheckStringDateTime) {
  using C = TypeParam;
  // Here the switch matters: a time equal to a bound gives 1 with it and 0 without. Milliseconds
  // count, so .500 lies behind an end without a fraction and .499 lies before an end of .500. A
  // date without a time is unreadable and gives -1. Nothing is appended to these texts, so 200
  // leading zeros do no harm, unlike in the date check.
  const TextCheckCase cases[] = {
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T14:05:09", 1, 0},
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T18:00:00", 1, 0},
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T15:00:00", 1, 1},
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T14:05:08.999", 0, 0},
      {"2011-03-09T14:05:09", "2011-03-09T14:05:09", "2011-03-09T14:05:09", 1, 0},
      {"2011-03-09T12:00:00", "2011-03-09T14:05:09", "2011-03-09T14:05:09.500", 0, 0},
      {"2011-03-09T12:00:00", "2011-03-09T14:05:09.500", "2011-03-09T14:05:09.499", 1, 1},
      {"2011-03-09T18:00:00", "2011-03-09T14:05:09", "2011-03-09T15:00:00", 0, 0},
      {"2011-03-09", "2011-03-09T18:00:00", "2011-03-09T15:00:00", -1, -1},
      {"2011-03-09T14:05:09", "2011-03-09T24:00:00", "2011-03-09T15:00:00", -1, -1},
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T15:00:00.1000", -1, -1},
      {"2011-03-09T14:05:09", "2011-03-09T18:00:00", "", -1, -1},
      {repeat('0', 200) + "2011-03-09T14:05:09", "2011-03-09T18:00:00", "2011-03-09T15:00:00", 1, 1},
  };
  expect_text_checks<C>(cases,
                        [](const C* a, const C* b, const C* t, int i) { return check_string_date_time(a, b, t, i); });
}

template <class C>
std::basic_string<C> date_text(const SYSTEMTIME& t) {
  // Room for the longest date the formatter can write, 17 characters and the terminator.
  char buffer[18];
  QZ_DATE d = date_of(t);
  QZ_DateStringA(&d, buffer, '-');
  return text<C>(buffer);
}

template <class C>
std::basic_string<C> date_time_text(const SYSTEMTIME& t, int milliseconds) {
  char buffer[42];
  // Uses the separators - and T, the layout in which the text checks read their arguments.
  QZ_SystemTimeStringA(&t, buffer, milliseconds, '-', 'T');
  return text<C>(buffer);
}

TYPED_TEST(DateTimeText, CheckStringCurrentDate) {
  using C = TypeParam;
  for (const char* zone : clock_zones()) {
    SCOPED_TRACE(zone);
    enter_zone(zone);
    on_one_day([](const SYSTEMTIME& now) {
      // In the day's final second the last bound (23:59:59.000) already lies
      // behind; at 00:00:00.000 exactly the clock equals the first bound.
      if (now.wHour == 23 && now.wMinute == 59 && now.wSecond == 59) return false;
      if (now.wHour == 0 && now.wMinute == 0 && now.wSecond == 0 && now.wMilliseconds == 0) return false;
      const auto today = date_text<C>(now), yesterday = date_text<C>(moved(now, -24 * kHour)),
                 tomorrow = date_text<C>(moved(now, 24 * kHour)), bad = text<C>("2011-02-29");
      // The rows hold references, so the strings they name have to live until the last expectation
      // has run. The temporary texts above are kept in named variables for that reason.
      const struct {
        const std::basic_string<C>&first, &last;
        int closed;
      } cases[] = {{today, today, 1},         {yesterday, tomorrow, 1}, {yesterday, yesterday, 0},
                   {tomorrow, tomorrow, 0},    {tomorrow, yesterday, 0}, {bad, today, -1},
                   {today, bad, -1}};
      int closed[7], open[7];
      for (int i = 0; i < 7; ++i) {
        // All results are collected before any is judged, because the clock can still run into the
        // day's last second or past midnight during these calls.
        closed[i] = check_string_current_date(cases[i].first.c_str(), cases[i].last.c_str(), 1);
        open[i] = check_string_current_date(cases[i].first.c_str(), cases[i].last.c_str(), 0);
      }
      const SYSTEMTIME after = test_clock();
      // The clock was fine at the start but may have reached 23:59:59 during the calls. In that
      // second the last bound is already past and a right answer would look wrong.
      if (!same_day(now, after) || (after.wHour == 23 && after.wMinute == 59 && after.wSecond == 59)) return false;
      for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(closed[i], cases[i].closed) << "case " << i;
        EXPECT_EQ(open[i], cases[i].closed) << "case " << i;  // the clock lies strictly between the bounds
      }
      return true;
    });
  }
}

// Date texts too long for their appended time of day are refused whatever the clock says.
TYPED_TEST(DateTimeText, CheckStringCurrentDateRefusesLongTexts) {
  using C = TypeParam;
  // The bounds reach almost from one end of the calendar to the other, so the clock lies between
  // them on any day and the length alone decides the result.
  const auto first = text<C>((repeat('0', 12) + "1601-01-02").c_str());  // 22 characters
  const auto first_too_long = text<C>((repeat('0', 13) + "1601-01-02").c_str());
  const auto last = text<C>("30827-12-31");
  // One zero fewer than in the first bound is enough, because the year has five digits: 12 + 11 is
  // 23 characters.
  const auto last_too_long = text<C>((repeat('0', 12) + "30827-12-31").c_str());  // 23 characters
  EXPECT_EQ(check_string_current_date(first.c_str(), last.c_str(), 1), 1);
  EXPECT_EQ(check_string_current_date(first_too_long.c_str(), last.c_str(), 1), -1);
  EXPECT_EQ(check_string_current_date(first.c_str(), last_too_long.c_str(), 1), -1);
}

TYPED_TEST(DateTimeText, CheckStringCurrentDateTime) {
  using C = TypeParam;
  for (const char* zone : clock_zones()) {
    SCOPED_TRACE(zone);
    enter_zone(zone);
    const SYSTEMTIME now = test_clock();
    // The bounds contain the date and lie an hour away on each side, so neither midnight nor the
    // time the calls take can change the results.
    const auto hour_ago = date_time_text<C>(moved(now, -kHour), 1), in_an_hour = date_time_text<C>(moved(now, kHour), 1);
    const auto bad = text<C>("2011-03-09T14:05:60");
    EXPECT_EQ(check_string_current_date_time(hour_ago.c_str(), in_an_hour.c_str(), 1), 1);
    EXPECT_EQ(check_string_current_date_time(hour_ago.c_str(), in_an_hour.c_str(), 0), 1);
    EXPECT_EQ(check_string_current_date_time(in_an_hour.c_str(), hour_ago.c_str(), 1), 0);
    EXPECT_EQ(check_string_current_date_time(hour_ago.c_str(), hour_ago.c_str(), 1), 0);
    EXPECT_EQ(check_string_current_date_time(bad.c_str(), in_an_hour.c_str(), 1), -1);
    EXPECT_EQ(check_string_current_date_time(hour_ago.c_str(), bad.c_str(), 1), -1);
    // The clock is compared with its milliseconds: 20 ms ago lies behind it.
    const auto just_before = date_time_text<C>(moved(test_clock(), -20 * static_cast<int64_t>(kMs)), 1);
    // With the clock at 14:05:09.500 the bound is 14:05:09.480. Compared by whole seconds the two
    // would be equal, which gives 0 here with the switch at 0 and 1 in the next call, so both
    // expectations would fail.
    EXPECT_EQ(check_string_current_date_time(just_before.c_str(), in_an_hour.c_str(), 0), 1);
    EXPECT_EQ(check_string_current_date_time(hour_ago.c_str(), just_before.c_str(), 1), 0);
  }
}

// The narrow checks convert their Shift-JIS texts and give the wide results.
TEST(NarrowDateTextChecks, SameAsWideOnTheConvertedTexts) {
  // The list mixes readable dates and times with texts that have another separator, nothing at all
  // or double-byte characters. 0x83 0x5C has the code of a backslash as its trail byte, which a
  // reader working by bytes would take for a character of its own.
  const char* const texts[] = {
      "2011-03-01", "2011-03-31", "2011-03-09", "2011-03-09T12:00:00", "2011/03/09", "",
      "\x82\x51\x82\x4F\x82\x50\x82\x50-03-09",  // full-width digits
      "2011-03-09\x81\x40", "2011-03-09T14:05:09.500", "\x83\x5C", "2011-03-10T00:00:00",
  };
  auto wide = [](const char* t) {
    WCHAR buffer[64] = {};
    // The count includes the terminator, so even the empty text gives more than 0 and passing this
    // check means the conversion worked.
    EXPECT_GT(qz::sjis_to_utf16(t, buffer, 64), 0);
    return qztest::wstring(buffer);
  };
  for (const char* a : texts)
    for (const char* b : texts) {
      const auto wa = wide(a), wb = wide(b);
      for (int inclusive = 0; inclusive <= 1; ++inclusive) {
        // The narrow and the wide call read the clock one after the other. The dates in the list
        // are long past, so the time between the two calls does not change the answer.
        EXPECT_EQ(QZ_CheckStringCurrentDateA(a, b, inclusive), QZ_CheckStringCurrentDateW(wa.c_str(), wb.c_str(), inclusive));
        EXPECT_EQ(QZ_CheckStringCurrentDateTimeA(a, b, inclusive),
                  QZ_CheckStringCurrentDateTimeW(wa.c_str(), wb.c_str(), inclusive));
        for (const char* c : texts) {
          const auto wc = wide(c);
          // All combinations of the eleven texts are run, 1331 triples for each value of the
          // switch. The message prints the bytes in hex, since these texts may not be readable in
          // a log.
          EXPECT_EQ(QZ_CheckStringDateA(a, b, c, inclusive), QZ_CheckStringDateW(wa.c_str(), wb.c_str(), wc.c_str(), inclusive))
              << qztest::hex(a) << " | " << qztest::hex(b) << " | " << qztest::hex(c);
          EXPECT_EQ(QZ_CheckStringDateTimeA(a, b, c, inclusive),
                    QZ_CheckStringDateTimeW(wa.c_str(), wb.c_str(), wc.c_str(), inclusive));
        }
      }
    }
  // Equal results alone would also come from two functions that refuse everything. This call makes
  // sure that the narrow one can accept a range.
  EXPECT_EQ(QZ_CheckStringDateA("2011-03-01", "2011-03-31", "2011-03-09", 1), 1);
}

TEST(NarrowDateTextChecks, AllocationFailureIsAnUnreadableText) {
  // The call takes three texts, and with the failure at the first, second or third allocation it
  // has to give -1, the same as for a text that cannot be read. Blocks obtained before the failure
  // must be released, which the count of live blocks shows.
  for (long nth = 1; nth <= 3; ++nth) {
    const long blocks = qz::test_hooks::live_blocks();
    qz::test_hooks::fail_allocation(nth);
    const int result = QZ_CheckStringDateA("2011-03-01", "2011-03-31", "2011-03-09", 1);
    // Switched off right after the call, so that a failure left over cannot reach the next round
    // or another test.
    qz::test_hooks::fail_allocation(0);
    EXPECT_EQ(result, -1) << nth;
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks);
  }
}

}  // namespace
