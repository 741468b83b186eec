// English month names, and the day of the week of a date with its English stem
// and its Japanese character.
#include "frame/text.h"
#include "qzutil.h"
#include "runtime/bounded.h"
#include "runtime/calendar.h"
#include "runtime/literal.h"

namespace {

template <class C>
struct Names {
  static constexpr qz::Literal<C, 4> kMonths[12] = {
      qz::literal<C>("Jan"), qz::literal<C>("Feb"), qz::literal<C>("Mar"), qz::literal<C>("Apr"),
      qz::literal<C>("May"), qz::literal<C>("Jun"), qz::literal<C>("Jul"), qz::literal<C>("Aug"),
      qz::literal<C>("Sep"), qz::literal<C>("Oct"), qz::literal<C>("Nov"), qz::literal<C>("Dec"),
  };
  // Weekday stems, indexed by wDayOfWeek (0 = Sunday); nothing is ever appended.
  static constexpr qz::Literal<C, 7> kWeekdays[7] = {
      qz::literal<C, 7>("Sun"),    qz::literal<C, 7>("Mon"),   qz::literal<C, 7>("Tues"),
      qz::literal<C, 7>("Wednes"), qz::literal<C, 7>("Thurs"), qz::literal<C, 7>("Fri"),
      qz::literal<C, 7>("Satur"),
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
  for (qz::TextWalker<C> w(text); !w.at_end(); w.next(), ++name) {
    if (w.units() != 1) return false;
    const unsigned a = fold_ascii(static_cast<unsigned>(qz::unit_value(*w.ptr())));
    if (a != fold_ascii(static_cast<unsigned>(qz::unit_value(*name)))) return false;  // also at the name's end
  }
  return *name == 0;
}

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
  qz::copy_text(buffer, capacity, Names<C>::kMonths[month - 1].text);
  return 1;
}

template <class C>
BOOL query_day_of_week(const QZ_DATE* date, WORD* number, C* english, C* japanese) noexcept {
  uint64_t count;
  SYSTEMTIME split;
  if (!qz::fields_to_count(qz::system_time(date->wYear, date->wMonth, date->wDay), &count) ||
      !qz::count_to_fields(count, &split))
    return FALSE;
  const int day = split.wDayOfWeek;
  if (number) *number = split.wDayOfWeek;
  if (english) qz::copy_text(english, kNameCapacity, Names<C>::kWeekdays[day].text);
  if (japanese) qz::copy_text(japanese, kNameCapacity, japanese_name(C(), day));
  return TRUE;
}

}  // namespace

extern "C" QZ_API int QZ_MonthToNumericA(const char* name) { return month_to_numeric(name); }
extern "C" QZ_API int QZ_MonthToNumericW(const WCHAR* name) { return month_to_numeric(name); }

extern "C" QZ_API int QZ_MonthToStringA(int month, char* buffer, int capacity) {
  return month_to_string(month, buffer, capacity);
}
extern "C" QZ_API int QZ_MonthToStringW(int month, WCHAR* buffer, int capacity) {
  return month_to_string(month, buffer, capacity);
}

extern "C" QZ_API BOOL QZ_QueryDayOfWeekA(const QZ_DATE* date, WORD* dayOfWeek, char* english, char* japanese) {
  return query_day_of_week(date, dayOfWeek, english, japanese);
}
extern "C" QZ_API BOOL QZ_QueryDayOfWeekW(const QZ_DATE* date, WORD* dayOfWeek, WCHAR* english,
                                          WCHAR* japanese) {
  return query_day_of_week(date, dayOfWeek, english, japanese);
}
