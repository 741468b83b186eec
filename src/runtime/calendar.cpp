/*
 * Converts between calendar fields and 100-nanosecond counts, passing through a day number
 * relative to 1970. Both directions handle whole days apart from the time within the day, and the
 * date goes through a pair of inverse helpers that work in 400-year eras of 146097 days starting
 * on 1 March. Input is checked before the output is touched.
 */
#include "runtime/calendar.h"

namespace qz {
namespace {

// Days from 1601-01-01 (a Monday) to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a Gregorian date (month 1 to 12, any day of it).
// Counts years from March so that the leap day ends the year.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) noexcept {
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is lowered by 399 first; year_of_era then
  // stays within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92.
  // 29 February 2000 is in month 11 of 1999: 337 + 28 = 365.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The reverse of days_from_civil.
CivilDate civil_from_days(int64_t days) noexcept {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing. On the era's last day, 146096, this is (146096 - 100
  // + 4 - 1) / 365 = 399; without the final term it would give 400.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  CivilDate date;
  date.day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  date.month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  date.year = static_cast<int64_t>(year_of_era) + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

}  // namespace

unsigned gregorian_month_length(unsigned year, unsigned month) noexcept {
  static const unsigned char kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_gregorian_leap_year(year)) return 29;
  return kLengths[month - 1];
}

bool fields_to_count(const SYSTEMTIME& fields, uint64_t* count) noexcept {
  const unsigned year = fields.wYear, month = fields.wMonth, day = fields.wDay;
  if (year < 1601 || year > 30827) return false;
  if (day < 1 || day > gregorian_month_length(year, month)) return false;  // also month 0, 13+
  if (fields.wHour > 23 || fields.wMinute > 59 || fields.wSecond > 59 || fields.wMilliseconds > 999)
    return false;
  // Years from 1601 keep the sum from going negative: 1601-01-01 gives -134774 + 134774 = 0.
  const uint64_t days = static_cast<uint64_t>(days_from_civil(year, month, day) + kDays1601To1970);
  const uint64_t seconds = (static_cast<uint64_t>(fields.wHour) * 60 + fields.wMinute) * 60 + fields.wSecond;
  *count = days * kTicksPerDay + seconds * kTicksPerSecond + fields.wMilliseconds * kTicksPerMillisecond;
  return true;
}

bool count_to_fields(uint64_t count, SYSTEMTIME* fields) noexcept {
  // The limit also keeps the year within 30828, which fits a WORD.
  if (count >= kCountLimit) return false;
  const uint64_t days = count / kTicksPerDay;
  const uint64_t in_day = count % kTicksPerDay;
  const CivilDate date = civil_from_days(static_cast<int64_t>(days) - kDays1601To1970);
  const uint64_t seconds = in_day / kTicksPerSecond;
  fields->wYear = static_cast<WORD>(date.year);
  fields->wMonth = static_cast<WORD>(date.month);
  fields->wDay = static_cast<WORD>(date.day);
  fields->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // day 0 was a Monday
  fields->wHour = static_cast<WORD>(seconds / 3600);
  fields->wMinute = static_cast<WORD>(seconds / 60 % 60);
  fields->wSecond = static_cast<WORD>(seconds % 60);
  // Ticks below a millisecond are dropped, so converting back can give a count up to 9999 lower.
  fields->wMilliseconds = static_cast<WORD>(in_day % kTicksPerSecond / kTicksPerMillisecond);
  return true;
}

}  // namespace qz
