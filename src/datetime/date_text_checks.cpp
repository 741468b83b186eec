// Range checks of date and date-time texts. Every text is read as local time in
// the form yyyy-mm-ddThh:mm:ss[.mmm] into a UTC count, and the local clock is
// brought into the same frame. A date text gets its time of day appended:
// 00:00:00 for the first bound, 23:59:59 for the last, 12:00:00 for the tested
// date. The narrow variants convert their texts to UTF-16 and do the work of
// the wide ones.
#include "datetime/local_time.h"
#include "datetime/parsing.h"
#include "datetime/range.h"
#include "qzutil.h"
#include "runtime/calendar.h"
#include "runtime/format.h"
#include "runtime/literal.h"
#include "strings/utf16_text.h"

namespace qz {
namespace {

constexpr auto kFirstDay = literal<WCHAR>("%sT00:00:00");
constexpr auto kLastDay = literal<WCHAR>("%sT23:59:59");
constexpr auto kTestedDay = literal<WCHAR>("%sT12:00:00");

// Room of the date text with its time of day: 31 units and a terminator, so a
// date text may have at most 22 characters.
constexpr size_t kDateTextCapacity = 32;

// Reads a text as QZ_StringFileTimeW does with '-' and 'T' (both use read_file_time).
bool read_date_time(const WCHAR* text, uint64_t* count) noexcept {
  FILETIME time;
  if (!read_file_time(text, &time, WCHAR('-'), WCHAR('T'))) return false;
  *count = count_of(time);
  return true;
}

// A date text that does not fit with its time of day is refused, not cut.
bool read_date(const WCHAR* date, const WCHAR* time_of_day, uint64_t* count) noexcept {
  WCHAR text[kDateTextCapacity];
  if (format<WCHAR>(text, kDateTextCapacity, time_of_day, date) < 0) return false;
  return read_date_time(text, count);
}

// The checks: 1 when the tested text (or the local clock) lies between the
// bounds, the bounds included when `inclusive`, else 0; -1 as soon as a text,
// read in parameter order, cannot be read (or the clock cannot be had).
int check_date(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive) noexcept {
  uint64_t from, to, tested;
  if (!read_date(first, kFirstDay.text, &from) || !read_date(last, kLastDay.text, &to) ||
      !read_date(date, kTestedDay.text, &tested))
    return -1;
  return range_result(tested, from, to, inclusive != 0);
}

int check_current_date(const WCHAR* first, const WCHAR* last, int inclusive) noexcept {
  uint64_t from, to, now;
  if (!read_date(first, kFirstDay.text, &from) || !read_date(last, kLastDay.text, &to) ||
      !local_clock_as_utc(&now))
    return -1;
  return range_result(now, from, to, inclusive != 0);
}

int check_date_time(const WCHAR* start, const WCHAR* end, const WCHAR* datetime, int inclusive) noexcept {
  uint64_t from, to, tested;
  if (!read_date_time(start, &from) || !read_date_time(end, &to) || !read_date_time(datetime, &tested))
    return -1;
  return range_result(tested, from, to, inclusive != 0);
}

int check_current_date_time(const WCHAR* start, const WCHAR* end, int inclusive) noexcept {
  uint64_t from, to, now;
  if (!read_date_time(start, &from) || !read_date_time(end, &to) || !local_clock_as_utc(&now)) return -1;
  return range_result(now, from, to, inclusive != 0);
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_CheckStringDateW(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive) {
  return qz::check_date(first, last, date, inclusive);
}
QZ_API int QZ_CheckStringCurrentDateW(const WCHAR* first, const WCHAR* last, int inclusive) {
  return qz::check_current_date(first, last, inclusive);
}
QZ_API int QZ_CheckStringDateTimeW(const WCHAR* start, const WCHAR* end, const WCHAR* datetime, int inclusive) {
  return qz::check_date_time(start, end, datetime, inclusive);
}
QZ_API int QZ_CheckStringCurrentDateTimeW(const WCHAR* start, const WCHAR* end, int inclusive) {
  return qz::check_current_date_time(start, end, inclusive);
}

// A conversion block that cannot be allocated, or a text too long for the
// converter, counts as an unreadable text.
QZ_API int QZ_CheckStringDateA(const char* first, const char* last, const char* date, int inclusive) {
  const qz::Utf16Text a(first), b(last), c(date);
  if (!a || !b || !c) return -1;
  return qz::check_date(a.get(), b.get(), c.get(), inclusive);
}
QZ_API int QZ_CheckStringCurrentDateA(const char* first, const char* last, int inclusive) {
  const qz::Utf16Text a(first), b(last);
  if (!a || !b) return -1;
  return qz::check_current_date(a.get(), b.get(), inclusive);
}
QZ_API int QZ_CheckStringDateTimeA(const char* start, const char* end, const char* datetime, int inclusive) {
  const qz::Utf16Text a(start), b(end), c(datetime);
  if (!a || !b || !c) return -1;
  return qz::check_date_time(a.get(), b.get(), c.get(), inclusive);
}
QZ_API int QZ_CheckStringCurrentDateTimeA(const char* start, const char* end, int inclusive) {
  const qz::Utf16Text a(start), b(end);
  if (!a || !b) return -1;
  return qz::check_current_date_time(a.get(), b.get(), inclusive);
}

}  // extern "C"
