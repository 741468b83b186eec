// Dates, times and date-times as text in the library's fixed layouts, from
// records, from a SYSTEMTIME, from a UTC FILETIME and from the local clock.
// No value is checked: every 16-bit field is printed whole, zero-padded to its
// minimum width. No capacity is passed; each text is bounded by the longest one
// its layout can give with 16-bit fields (17, 17, 35 and 41 characters).
#include "runtime/literal.h"
#include "datetime/local_time.h"
#include "platform/os.h"
#include "qzutil.h"
#include "runtime/calendar.h"
#include "runtime/format.h"

namespace qz {
namespace {

// Room for the longest texts and their terminators.
constexpr size_t kDateRoom = 18;
constexpr size_t kTimeRoom = 18;
constexpr size_t kDateTimeRoom = 36;
constexpr size_t kDateTimeMillisecondsRoom = 42;

template <class C>
struct Layouts {
  static constexpr auto kDate = literal<C>("%04d%c%02d%c%02d");
  static constexpr auto kTime = literal<C>("%02d:%02d:%02d");
  static constexpr auto kDateTime = literal<C>("%04d%c%02d%c%02d%c%02d:%02d:%02d");
  static constexpr auto kDateTimeMilliseconds = literal<C>("%04d%c%02d%c%02d%c%02d:%02d:%02d.%03d");
};

// Each formatter writes its layout into buffer and returns the formatter's count.
template <class C>
int format_date(C* buffer, WORD year, WORD month, WORD day, C separator) noexcept {
  const int sep = unit_value(separator);
  return format<C>(buffer, kDateRoom, Layouts<C>::kDate.text, int(year), sep, int(month), sep, int(day));
}

template <class C>
int format_time(C* buffer, WORD hour, WORD minute, WORD second) noexcept {
  return format<C>(buffer, kTimeRoom, Layouts<C>::kTime.text, int(hour), int(minute), int(second));
}

// wDayOfWeek is not used.
template <class C>
int format_date_time(C* buffer, const SYSTEMTIME& t, int milliseconds, C date_separator,
                     C date_time_separator) noexcept {
  const int ds = unit_value(date_separator), dts = unit_value(date_time_separator);
  if (milliseconds)
    return format<C>(buffer, kDateTimeMillisecondsRoom, Layouts<C>::kDateTimeMilliseconds.text, int(t.wYear), ds,
                     int(t.wMonth), ds, int(t.wDay), dts, int(t.wHour), int(t.wMinute), int(t.wSecond),
                     int(t.wMilliseconds));
  return format<C>(buffer, kDateTimeRoom, Layouts<C>::kDateTime.text, int(t.wYear), ds, int(t.wMonth), ds,
                   int(t.wDay), dts, int(t.wHour), int(t.wMinute), int(t.wSecond));
}

// The date and the time of the local clock.
template <class C>
int current_date(C* buffer, C separator) noexcept {
  const SYSTEMTIME now = os::local_time();
  return format_date(buffer, now.wYear, now.wMonth, now.wDay, separator);
}

template <class C>
int current_time(C* buffer) noexcept {
  const SYSTEMTIME now = os::local_time();
  return format_time(buffer, now.wHour, now.wMinute, now.wSecond);
}

// The buffer is written only when the UTC count converts to local fields.
template <class C>
BOOL file_time(const FILETIME* time, C* buffer, int milliseconds, C date_separator,
               C date_time_separator) noexcept {
  uint64_t local;
  SYSTEMTIME fields;
  if (!utc_to_local(count_of(*time), &local) || !count_to_fields(local, &fields)) return FALSE;
  format_date_time(buffer, fields, milliseconds, date_separator, date_time_separator);
  return TRUE;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_DateStringA(const QZ_DATE* date, char* buffer, char separator) {
  return qz::format_date(buffer, date->wYear, date->wMonth, date->wDay, separator);
}
QZ_API int QZ_DateStringW(const QZ_DATE* date, WCHAR* buffer, WCHAR separator) {
  return qz::format_date(buffer, date->wYear, date->wMonth, date->wDay, separator);
}

QZ_API int QZ_CurrentDateStringA(char* buffer, char separator) { return qz::current_date(buffer, separator); }
QZ_API int QZ_CurrentDateStringW(WCHAR* buffer, WCHAR separator) { return qz::current_date(buffer, separator); }

QZ_API int QZ_TimeStringA(const QZ_TIME* time, char* buffer) {
  return qz::format_time(buffer, time->wHour, time->wMinute, time->wSecond);
}
QZ_API int QZ_TimeStringW(const QZ_TIME* time, WCHAR* buffer) {
  return qz::format_time(buffer, time->wHour, time->wMinute, time->wSecond);
}

QZ_API int QZ_CurrentTimeStringA(char* buffer) { return qz::current_time(buffer); }
QZ_API int QZ_CurrentTimeStringW(WCHAR* buffer) { return qz::current_time(buffer); }

QZ_API int QZ_SystemTimeStringA(const SYSTEMTIME* time, char* buffer, int milliseconds, char dateSeparator,
                                char dateTimeSeparator) {
  return qz::format_date_time(buffer, *time, milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API int QZ_SystemTimeStringW(const SYSTEMTIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator,
                                WCHAR dateTimeSeparator) {
  return qz::format_date_time(buffer, *time, milliseconds, dateSeparator, dateTimeSeparator);
}

QZ_API int QZ_CurrentDateTimeStringA(char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator) {
  return qz::format_date_time(buffer, qz::os::local_time(), milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API int QZ_CurrentDateTimeStringW(WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator) {
  return qz::format_date_time(buffer, qz::os::local_time(), milliseconds, dateSeparator, dateTimeSeparator);
}

QZ_API BOOL QZ_FileTimeStringA(const FILETIME* time, char* buffer, int milliseconds, char dateSeparator,
                               char dateTimeSeparator) {
  return qz::file_time(time, buffer, milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API BOOL QZ_FileTimeStringW(const FILETIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator,
                               WCHAR dateTimeSeparator) {
  return qz::file_time(time, buffer, milliseconds, dateSeparator, dateTimeSeparator);
}

}  // extern "C"
