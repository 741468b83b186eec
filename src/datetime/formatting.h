// Dates, times and date-times as text in the library's fixed layouts, shared by
// the formatting exports and the journal. No value is checked: every 16-bit
// field is printed whole, zero-padded to its minimum width. No capacity is
// passed; each text is bounded by the longest one its layout can give with
// 16-bit fields (17, 17, 35 and 41 characters), so a buffer of the room below
// always holds it.
#pragma once

#include <cstddef>

#include "platform/os.h"
#include "qzutil.h"
#include "runtime/format.h"
#include "runtime/literal.h"

namespace qz {

// Room for the longest texts and their terminators: date, time, date-time, and
// date-time with milliseconds.
constexpr size_t kDateTextRoom = 18;
constexpr size_t kTimeTextRoom = 18;
constexpr size_t kDateTimeTextRoom = 36;
constexpr size_t kDateTimeMillisecondsTextRoom = 42;

template <class C>
struct DateTimeLayouts {
  static constexpr auto kDate = literal<C>("%04d%c%02d%c%02d");
  static constexpr auto kTime = literal<C>("%02d:%02d:%02d");
  static constexpr auto kDateTime = literal<C>("%04d%c%02d%c%02d%c%02d:%02d:%02d");
  static constexpr auto kDateTimeMilliseconds = literal<C>("%04d%c%02d%c%02d%c%02d:%02d:%02d.%03d");
};

// Each formatter writes its layout into buffer and returns the formatter's count.
template <class C>
int format_date(C* buffer, WORD year, WORD month, WORD day, C separator) noexcept {
  const int sep = unit_value(separator);
  return format<C>(buffer, kDateTextRoom, DateTimeLayouts<C>::kDate.text, int(year), sep, int(month), sep, int(day));
}

template <class C>
int format_time(C* buffer, WORD hour, WORD minute, WORD second) noexcept {
  return format<C>(buffer, kTimeTextRoom, DateTimeLayouts<C>::kTime.text, int(hour), int(minute), int(second));
}

// wDayOfWeek is not used.
template <class C>
int format_date_time(C* buffer, const SYSTEMTIME& t, int milliseconds, C date_separator,
                     C date_time_separator) noexcept {
  const int ds = unit_value(date_separator), dts = unit_value(date_time_separator);
  if (milliseconds)
    return format<C>(buffer, kDateTimeMillisecondsTextRoom, DateTimeLayouts<C>::kDateTimeMilliseconds.text,
                     int(t.wYear), ds, int(t.wMonth), ds, int(t.wDay), dts, int(t.wHour), int(t.wMinute),
                     int(t.wSecond), int(t.wMilliseconds));
  return format<C>(buffer, kDateTimeTextRoom, DateTimeLayouts<C>::kDateTime.text, int(t.wYear), ds, int(t.wMonth),
                   ds, int(t.wDay), dts, int(t.wHour), int(t.wMinute), int(t.wSecond));
}

// The date and the time of the local clock.
template <class C>
int format_current_date(C* buffer, C separator) noexcept {
  const SYSTEMTIME now = os::local_time();
  return format_date(buffer, now.wYear, now.wMonth, now.wDay, separator);
}

template <class C>
int format_current_time(C* buffer) noexcept {
  const SYSTEMTIME now = os::local_time();
  return format_time(buffer, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace qz
