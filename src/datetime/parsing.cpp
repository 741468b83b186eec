// Lenient reading of date, time and date-time texts: each text is cut at its
// separators as the splitter exports cut it (split_text, double-quote handling
// on) and every piece converted on its own by the decimal reader, keeping the
// low 16 bits. Only the reading into a FILETIME checks the values.
#include "datetime/parsing.h"

#include "datetime/local_time.h"
#include "qzutil.h"
#include "runtime/bounded.h"
#include "runtime/calendar.h"
#include "runtime/numbers.h"
#include "strings/split.h"

namespace qz {
namespace {

// The decimal conversion of a piece, stored into a 16-bit field by its low bits.
template <class C>
WORD read_field(const C* piece) noexcept {
  return static_cast<WORD>(static_cast<uint32_t>(read_int32(piece)) & 0xFFFF);
}

// Splits text at the separator into up to three fields, the missing ones 0.
// 0 (fields all zero) when the splitter fails, that is for an empty text.
template <class C>
int read_three(const C* text, C separator, WORD* first, WORD* second, WORD* third) noexcept {
  *first = *second = *third = 0;
  const SplitFields<C> pieces(text, separator, true);
  if (!pieces.filled()) return 0;
  WORD* const fields[3] = {first, second, third};
  for (int i = 0; i < 3 && i < pieces.count(); ++i) *fields[i] = read_field(pieces[i]);
  return 1;
}

// The year, month and day of a date text, and the hour, minute and second of a
// time text; see read_three.
template <class C>
int read_date(const C* text, QZ_DATE* date, C separator) noexcept {
  return read_three(text, separator, &date->wYear, &date->wMonth, &date->wDay);
}

template <class C>
int read_time(const C* text, QZ_TIME* time) noexcept {
  return read_three(text, C(':'), &time->wHour, &time->wMinute, &time->wSecond);
}

// The date part and the time part of a date-time text, each at most 31 characters.
constexpr int kPartCapacity = 32;

// The date part and the time part of text, split at date_time_separator, read
// as read_date and read_time do into *datetime; 0 with *datetime all zero for an
// empty text, a part too long, a missing time part or a failed allocation.
template <class C>
int read_date_time(const C* text, QZ_DATETIME* datetime, C date_separator, C date_time_separator) noexcept {
  *datetime = QZ_DATETIME{};
  C date_part[kPartCapacity] = {};
  C time_part[kPartCapacity] = {};
  {
    const SplitFields<C> parts(text, date_time_separator, true);
    if (!parts.filled()) return 0;
    // A part that does not fit its buffer is refused rather than cut.
    if (!copy_text(date_part, kPartCapacity, parts[0])) return 0;
    if (parts.count() > 1 && !copy_text(time_part, kPartCapacity, parts[1])) return 0;
  }
  QZ_DATE date;
  QZ_TIME time;
  if (!read_date(date_part, &date, date_separator)) return 0;
  if (!read_time(time_part, &time)) return 0;  // also when there was no separator
  datetime->wYear = date.wYear;
  datetime->wMonth = date.wMonth;
  datetime->wDay = date.wDay;
  datetime->wHour = time.wHour;
  datetime->wMinute = time.wMinute;
  datetime->wSecond = time.wSecond;
  return 1;
}

// Reads a local date-time text, milliseconds after a single point, into a UTC
// count. *time is written only on success.
template <class C>
BOOL read_local_file_time(const C* text, FILETIME* time, C date_separator, C date_time_separator) noexcept {
  SYSTEMTIME fields;
  {
    const SplitFields<C> parts(text, date_time_separator, true);
    if (!parts.filled() || parts.count() < 2) return FALSE;
    // An empty date or time piece reads as all zero (a zero date is refused
    // below); a piece that is not empty and still unread means the splitter
    // could not allocate its list, and must not pass for midnight.
    QZ_DATE date;
    if (!read_date(parts[0], &date, date_separator) && parts[0][0]) return FALSE;
    const SplitFields<C> clock(parts[1], C('.'), true);
    if (!clock.filled()) return FALSE;
    QZ_TIME time_of_day;
    if (!read_time(clock[0], &time_of_day) && clock[0][0]) return FALSE;
    fields = system_time(date.wYear, date.wMonth, date.wDay, time_of_day.wHour, time_of_day.wMinute,
                         time_of_day.wSecond, clock.count() == 2 ? read_field(clock[1]) : 0);
  }
  uint64_t local, utc;
  if (!fields_to_count(fields, &local) || !local_to_utc(local, &utc)) return FALSE;
  *time = filetime_of(utc);
  return TRUE;
}

}  // namespace

BOOL read_file_time(const char* text, FILETIME* time, char date_separator, char date_time_separator) noexcept {
  return read_local_file_time(text, time, date_separator, date_time_separator);
}
BOOL read_file_time(const WCHAR* text, FILETIME* time, WCHAR date_separator, WCHAR date_time_separator) noexcept {
  return read_local_file_time(text, time, date_separator, date_time_separator);
}

}  // namespace qz

extern "C" {

QZ_API int QZ_StringDateA(const char* text, QZ_DATE* date, char separator) {
  return qz::read_date(text, date, separator);
}
QZ_API int QZ_StringDateW(const WCHAR* text, QZ_DATE* date, WCHAR separator) {
  return qz::read_date(text, date, separator);
}

QZ_API int QZ_StringTimeA(const char* text, QZ_TIME* time) { return qz::read_time(text, time); }
QZ_API int QZ_StringTimeW(const WCHAR* text, QZ_TIME* time) { return qz::read_time(text, time); }

QZ_API int QZ_StringDateTimeA(const char* text, QZ_DATETIME* datetime, char dateSeparator, char dateTimeSeparator) {
  return qz::read_date_time(text, datetime, dateSeparator, dateTimeSeparator);
}
QZ_API int QZ_StringDateTimeW(const WCHAR* text, QZ_DATETIME* datetime, WCHAR dateSeparator,
                              WCHAR dateTimeSeparator) {
  return qz::read_date_time(text, datetime, dateSeparator, dateTimeSeparator);
}

QZ_API BOOL QZ_StringFileTimeA(const char* text, FILETIME* time, char dateSeparator, char dateTimeSeparator) {
  return qz::read_file_time(text, time, dateSeparator, dateTimeSeparator);
}
QZ_API BOOL QZ_StringFileTimeW(const WCHAR* text, FILETIME* time, WCHAR dateSeparator, WCHAR dateTimeSeparator) {
  return qz::read_file_time(text, time, dateSeparator, dateTimeSeparator);
}

}  // extern "C"
