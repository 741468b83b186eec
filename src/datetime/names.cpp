// English month names, and the day of the week of a date with its English stem
// and its Japanese character.
#include "frame/text.h"
#include "qzutil.h"
#include "runtime/bounded.h"
#include "runtime/calendar.h"
#include "runtime/literal.h"

namespace qz {
namespace {

template <class C>
struct Names {
  static constexpr Literal<C, 4> kMonths[12] = {
      literal<C>("Jan"), literal<C>("Feb"), literal<C>("Mar"), literal<C>("Apr"), literal<C>("May"), literal<C>("Jun"),
      literal<C>("Jul"), literal<C>("Aug"), literal<C>("Sep"), literal<C>("Oct"), literal<C>("Nov"), literal<C>("Dec"),
  };
  // Weekday stems, indexed by wDayOfWeek (0 = Sunday); nothing is ever appended.
  static constexpr Literal<C, 7> kWeekdays[7] = {
      literal<C, 7>("Sun"), literal<C, 7>("Mon"), literal<C, 7>("Tues"), literal<C, 7>("Wednes"),
      literal<C, 7>("Thurs"), literal<C, 7>("Fri"), literal<C, 7>("Satur"),
  };
};

// The Japanese weekday characters: one UTF-16 unit each, or its two Shift-JIS bytes.
const char kJapaneseNarrow[7][3] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                    "\x96\xD8", "\x8B\xE0", "\x93\x79"};
const WCHAR kJapaneseWide[7][2] = {{0x65E5, 0}, {0x6708, 0}, {0x706B, 0}, {0x6C34, 0},
                                   {0x6728, 0}, {0x91D1, 0}, {0x571F, 0}};
inline const char* japanese_name(char, int day) noexcept { return kJapaneseNarrow[day]; }
inline const WCHAR* japanese_name(WCHAR, int day) noexcept { return kJapaneseWide[day]; }

// Fixed capacity of each weekday name copy, terminator included.
constexpr int kNameCapacity = 32;

inline unsigned fold_ascii(unsigned unit) noexcept {
  return unit >= 'a' && unit <= 'z' ? unit - ('a' - 'A') : unit;
}

// Whole texts equal, ignoring the case of A to Z. The text is walked by
// characters and the names are ASCII, so a double-byte character never matches.
template <class C>
bool equal_ignoring_case(const C* text, const C* name) noexcept {
  for (TextWalker<C> w(text); !w.at_end(); w.next(), ++name) {
    if (w.units() != 1) return false;
    const unsigned a = fold_ascii(static_cast<unsigned>(unit_value(*w.ptr())));
    if (a != fold_ascii(static_cast<unsigned>(unit_value(*name)))) return false;  // also at the name's end
  }
  return *name == 0;
}

// 1 to 12 for the English month name in any case of A to Z, -1 for any other text.
template <class C>
int month_to_numeric(const C* name) noexcept {
  for (int month = 0; month < 12; ++month)
    if (equal_ignoring_case(name, Names<C>::kMonths[month].text)) return month + 1;
  return -1;
}

// A capacity below 4 cannot hold a name and its terminator: nothing is written.
template <class C>
int month_to_string(int month, C* buffer, int capacity) noexcept {
  if (month < 1 || month > 12) return 0;
  if (capacity < 4) return 0;
  copy_text(buffer, capacity, Names<C>::kMonths[month - 1].text);
  return 1;
}

// The day of the week of a date (0 = Sunday) into *number, its English stem and
// its Japanese character into the buffers (kNameCapacity each) that are not
// null; FALSE, nothing written, for a date that is no valid time.
template <class C>
BOOL query_day_of_week(const QZ_DATE* date, WORD* number, C* english, C* japanese) noexcept {
  uint64_t count;
  SYSTEMTIME split;
  if (!fields_to_count(system_time(date->wYear, date->wMonth, date->wDay), &count) || !count_to_fields(count, &split))
    return FALSE;
  const int day = split.wDayOfWeek;
  if (number) *number = split.wDayOfWeek;
  if (english) copy_text(english, kNameCapacity, Names<C>::kWeekdays[day].text);
  if (japanese) copy_text(japanese, kNameCapacity, japanese_name(C(), day));
  return TRUE;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_MonthToNumericA(const char* name) { return qz::month_to_numeric(name); }
QZ_API int QZ_MonthToNumericW(const WCHAR* name) { return qz::month_to_numeric(name); }

QZ_API int QZ_MonthToStringA(int month, char* buffer, int capacity) {
  return qz::month_to_string(month, buffer, capacity);
}
QZ_API int QZ_MonthToStringW(int month, WCHAR* buffer, int capacity) {
  return qz::month_to_string(month, buffer, capacity);
}

QZ_API BOOL QZ_QueryDayOfWeekA(const QZ_DATE* date, WORD* dayOfWeek, char* english, char* japanese) {
  return qz::query_day_of_week(date, dayOfWeek, english, japanese);
}
QZ_API BOOL QZ_QueryDayOfWeekW(const QZ_DATE* date, WORD* dayOfWeek, WCHAR* english, WCHAR* japanese) {
  return qz::query_day_of_week(date, dayOfWeek, english, japanese);
}

}  // extern "C"
