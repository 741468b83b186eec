// Range checks of date and date-time texts. Every text is read as local time in
// the form yyyy-mm-ddThh:mm:ss[.mmm] into a UTC count, and the local clock is
// brought into the same frame. A date text gets its time of day appended:
// 00:00:00 for the first bound, 23:59:59 for the last, 12:00:00 for the tested
// date. The narrow variants convert their texts to UTF-16 and call the wide ones.
#include <algorithm>
#include <climits>

#include "runtime/literal.h"
#include "datetime/local_time.h"
#include "datetime/range.h"
#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "qzutil.h"
#include "runtime/calendar.h"
#include "runtime/format.h"

namespace {

constexpr auto kFirstDay = qz::literal<WCHAR>("%sT00:00:00");
constexpr auto kLastDay = qz::literal<WCHAR>("%sT23:59:59");
constexpr auto kTestedDay = qz::literal<WCHAR>("%sT12:00:00");

// Room of the date text with its time of day: 31 units and a terminator, so a
// date text may have at most 22 characters.
constexpr size_t kDateTextCapacity = 32;

bool read_date_time(const WCHAR* text, uint64_t* count) noexcept {
  FILETIME time;
  if (!QZ_StringFileTimeW(text, &time, WCHAR('-'), WCHAR('T'))) return false;
  *count = qz::count_of(time);
  return true;
}

// A date text that does not fit with its time of day is refused, not cut.
bool read_date(const WCHAR* date, const WCHAR* time_of_day, uint64_t* count) noexcept {
  WCHAR text[kDateTextCapacity];
  if (qz::format<WCHAR>(text, kDateTextCapacity, time_of_day, date) < 0) return false;
  return read_date_time(text, count);
}

int check_date(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive) noexcept {
  uint64_t from, to, tested;
  if (!read_date(first, kFirstDay.text, &from) || !read_date(last, kLastDay.text, &to) ||
      !read_date(date, kTestedDay.text, &tested))
    return -1;
  return qz::range_result(tested, from, to, inclusive != 0);
}

int check_current_date(const WCHAR* first, const WCHAR* last, int inclusive) noexcept {
  uint64_t from, to, now;
  if (!read_date(first, kFirstDay.text, &from) || !read_date(last, kLastDay.text, &to) ||
      !qz::local_clock_as_utc(&now))
    return -1;
  return qz::range_result(now, from, to, inclusive != 0);
}

int check_date_time(const WCHAR* start, const WCHAR* end, const WCHAR* datetime, int inclusive) noexcept {
  uint64_t from, to, tested;
  if (!read_date_time(start, &from) || !read_date_time(end, &to) || !read_date_time(datetime, &tested))
    return -1;
  return qz::range_result(tested, from, to, inclusive != 0);
}

int check_current_date_time(const WCHAR* start, const WCHAR* end, int inclusive) noexcept {
  uint64_t from, to, now;
  if (!read_date_time(start, &from) || !read_date_time(end, &to) || !qz::local_clock_as_utc(&now)) return -1;
  return qz::range_result(now, from, to, inclusive != 0);
}

// A narrow text converted to UTF-16 in a block of one unit per byte plus the
// terminator; null when the block cannot be had. A text too long for the
// converter becomes the empty text, which the reader refuses.
class Utf16Copy {
 public:
  explicit Utf16Copy(const char* text) noexcept
      : capacity_(std::min<size_t>(qz::text_length(text) + 1, INT_MAX)), block_(capacity_) {
    if (block_ && qz::sjis_to_utf16(text, block_.get(), static_cast<int>(capacity_)) == 0) block_.get()[0] = 0;
  }
  const WCHAR* get() const noexcept { return block_.get(); }

 private:
  size_t capacity_;
  qz::ScopedBuffer<WCHAR> block_;
};

}  // namespace

extern "C" QZ_API int QZ_CheckStringDateW(const WCHAR* first, const WCHAR* last, const WCHAR* date, int inclusive) {
  return check_date(first, last, date, inclusive);
}
extern "C" QZ_API int QZ_CheckStringCurrentDateW(const WCHAR* first, const WCHAR* last, int inclusive) {
  return check_current_date(first, last, inclusive);
}
extern "C" QZ_API int QZ_CheckStringDateTimeW(const WCHAR* start, const WCHAR* end, const WCHAR* datetime,
                                              int inclusive) {
  return check_date_time(start, end, datetime, inclusive);
}
extern "C" QZ_API int QZ_CheckStringCurrentDateTimeW(const WCHAR* start, const WCHAR* end, int inclusive) {
  return check_current_date_time(start, end, inclusive);
}

// A conversion block that cannot be allocated counts as an unreadable text.
extern "C" QZ_API int QZ_CheckStringDateA(const char* first, const char* last, const char* date, int inclusive) {
  const Utf16Copy a(first), b(last), c(date);
  if (!a.get() || !b.get() || !c.get()) return -1;
  return check_date(a.get(), b.get(), c.get(), inclusive);
}
extern "C" QZ_API int QZ_CheckStringCurrentDateA(const char* first, const char* last, int inclusive) {
  const Utf16Copy a(first), b(last);
  if (!a.get() || !b.get()) return -1;
  return check_current_date(a.get(), b.get(), inclusive);
}
extern "C" QZ_API int QZ_CheckStringDateTimeA(const char* start, const char* end, const char* datetime,
                                              int inclusive) {
  const Utf16Copy a(start), b(end), c(datetime);
  if (!a.get() || !b.get() || !c.get()) return -1;
  return check_date_time(a.get(), b.get(), c.get(), inclusive);
}
extern "C" QZ_API int QZ_CheckStringCurrentDateTimeA(const char* start, const char* end, int inclusive) {
  const Utf16Copy a(start), b(end);
  if (!a.get() || !b.get()) return -1;
  return check_current_date_time(a.get(), b.get(), inclusive);
}
