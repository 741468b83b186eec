// Range checks of numeric dates and date-times, also against the local clock.
// Every value becomes a count; the conversions run in parameter order and the
// first invalid record ends the call with -1.
#include "datetime/local_time.h"
#include "datetime/range.h"
#include "qzutil.h"
#include "runtime/calendar.h"

namespace qz {
namespace {

struct TimeOfDay {
  WORD hour, minute, second, milliseconds;
};
constexpr TimeOfDay kStartOfDay{0, 0, 0, 0};
constexpr TimeOfDay kEndOfDay{23, 59, 59, 999};
constexpr TimeOfDay kNoon{12, 0, 0, 0};

// The count of a date at the given time of day; false when it is no valid time.
bool date_count(const QZ_DATE& date, TimeOfDay time, uint64_t* count) noexcept {
  return fields_to_count(
      system_time(date.wYear, date.wMonth, date.wDay, time.hour, time.minute, time.second, time.milliseconds),
      count);
}

bool date_time_count(const QZ_DATETIME& value, uint64_t* count) noexcept {
  return fields_to_count(
      system_time(value.wYear, value.wMonth, value.wDay, value.wHour, value.wMinute, value.wSecond), count);
}

// The checks: 1 when the tested value (or the local clock) lies in the closed
// range of the bounds, else 0; -1 for the first invalid record.
int check_date(const QZ_DATE& first, const QZ_DATE& last, const QZ_DATE& date) noexcept {
  uint64_t from, to, tested;
  if (!date_count(first, kStartOfDay, &from) || !date_count(last, kEndOfDay, &to) ||
      !date_count(date, kNoon, &tested))
    return -1;
  return range_result(tested, from, to, true);
}

int check_current_date(const QZ_DATE& first, const QZ_DATE& last) noexcept {
  uint64_t from, to, now;
  if (!date_count(first, kStartOfDay, &from) || !date_count(last, kEndOfDay, &to) || !local_clock_count(&now))
    return -1;
  return range_result(now, from, to, true);
}

int check_date_time(const QZ_DATETIME& start, const QZ_DATETIME& end, const QZ_DATETIME& datetime) noexcept {
  uint64_t from, to, tested;
  if (!date_time_count(start, &from) || !date_time_count(end, &to) || !date_time_count(datetime, &tested))
    return -1;
  return range_result(tested, from, to, true);
}

int check_current_date_time(const QZ_DATETIME& start, const QZ_DATETIME& end) noexcept {
  uint64_t from, to, now;
  if (!date_time_count(start, &from) || !date_time_count(end, &to) || !local_clock_count(&now)) return -1;
  return range_result(now, from, to, true);
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_CheckDate(const QZ_DATE* first, const QZ_DATE* last, const QZ_DATE* date) {
  return qz::check_date(*first, *last, *date);
}

QZ_API int QZ_CheckCurrentDate(const QZ_DATE* first, const QZ_DATE* last) {
  return qz::check_current_date(*first, *last);
}

QZ_API int QZ_CheckDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end, const QZ_DATETIME* datetime) {
  return qz::check_date_time(*start, *end, *datetime);
}

QZ_API int QZ_CheckCurrentDateTime(const QZ_DATETIME* start, const QZ_DATETIME* end) {
  return qz::check_current_date_time(*start, *end);
}

}  // extern "C"
