// The formatting exports: dates, times and date-times as text from records,
// from a SYSTEMTIME, from a UTC FILETIME and from the local clock.
#include "datetime/formatting.h"

#include "datetime/local_time.h"
#include "platform/os.h"
#include "qzutil.h"
#include "runtime/calendar.h"

namespace qz {
namespace {

// The buffer is written only when the UTC count converts to local fields.
template <class C>
BOOL file_time(const FILETIME* time, C* buffer, int milliseconds, C date_separator,
               C date_time_separator) noexcept {
  // The count goes from UTC to local and only then into fields, since the formatter does no zone
  // conversion. The shift uses the offset in force now: where winter is UTC+1 and summer UTC+2, a
  // July time of 10:00 UTC formatted in January reads 11:00, not 12:00.
  uint64_t local;
  SYSTEMTIME fields;
  if (!utc_to_local(count_of(*time), &local) || !count_to_fields(local, &fields)) return FALSE;
  // The formatter's count is dropped here, so callers learn only that the conversion succeeded,
  // not the text's length.
  format_date_time(buffer, fields, milliseconds, date_separator, date_time_separator);
  return TRUE;
}

}  // namespace
}  // namespace qz

extern "C" {

// 2024, 3, 5 with '-' gives 2024-03-05. The caller must still provide kDateTextRoom units, because
// unchecked fields can print five digits each.
QZ_API int QZ_DateStringA(const QZ_DATE* date, char* buffer, char separator) {
  return qz::format_date(buffer, date->wYear, date->wMonth, date->wDay, separator);
}
QZ_API int QZ_DateStringW(const QZ_DATE* date, WCHAR* buffer, WCHAR separator) {
  return qz::format_date(buffer, date->wYear, date->wMonth, date->wDay, separator);
}

// A separate call for the time reads the clock again, so around midnight the two texts can belong
// to different days.
QZ_API int QZ_CurrentDateStringA(char* buffer, char separator) { return qz::format_current_date(buffer, separator); }
QZ_API int QZ_CurrentDateStringW(WCHAR* buffer, WCHAR separator) { return qz::format_current_date(buffer, separator); }

QZ_API int QZ_TimeStringA(const QZ_TIME* time, char* buffer) {
  return qz::format_time(buffer, time->wHour, time->wMinute, time->wSecond);
}
QZ_API int QZ_TimeStringW(const QZ_TIME* time, WCHAR* buffer) {
  return qz::format_time(buffer, time->wHour, time->wMinute, time->wSecond);
}

QZ_API int QZ_CurrentTimeStringA(char* buffer) { return qz::format_current_time(buffer); }
QZ_API int QZ_CurrentTimeStringW(WCHAR* buffer) { return qz::format_current_time(buffer); }

// The fields are printed as given, with no zone shift. A nonzero milliseconds flag raises the
// needed room from 36 to 42 units; 7 ms prints as .007.
QZ_API int QZ_SystemTimeStringA(const SYSTEMTIME* time, char* buffer, int milliseconds, char dateSeparator,
                                char dateTimeSeparator) {
  return qz::format_date_time(buffer, *time, milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API int QZ_SystemTimeStringW(const SYSTEMTIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator,
                                WCHAR dateTimeSeparator) {
  return qz::format_date_time(buffer, *time, milliseconds, dateSeparator, dateTimeSeparator);
}

// One clock reading supplies both date and time, so they belong to the same instant.
QZ_API int QZ_CurrentDateTimeStringA(char* buffer, int milliseconds, char dateSeparator, char dateTimeSeparator) {
  return qz::format_date_time(buffer, qz::os::local_time(), milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API int QZ_CurrentDateTimeStringW(WCHAR* buffer, int milliseconds, WCHAR dateSeparator, WCHAR dateTimeSeparator) {
  return qz::format_date_time(buffer, qz::os::local_time(), milliseconds, dateSeparator, dateTimeSeparator);
}

// A zero FILETIME fails in a zone behind UTC, as its local time would fall before 1601.
QZ_API BOOL QZ_FileTimeStringA(const FILETIME* time, char* buffer, int milliseconds, char dateSeparator,
                               char dateTimeSeparator) {
  return qz::file_time(time, buffer, milliseconds, dateSeparator, dateTimeSeparator);
}
QZ_API BOOL QZ_FileTimeStringW(const FILETIME* time, WCHAR* buffer, int milliseconds, WCHAR dateSeparator,
                               WCHAR dateTimeSeparator) {
  return qz::file_time(time, buffer, milliseconds, dateSeparator, dateTimeSeparator);
}

}  // extern "C"
