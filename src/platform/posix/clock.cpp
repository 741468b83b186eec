// Local clock on POSIX systems: follows TZ and the system zone as the C library does.
#include <time.h>

#include "platform/clock.h"

namespace qz::os {

SYSTEMTIME local_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();  // localtime_r need not notice a change of TZ by itself
  tm local{};
  SYSTEMTIME fields{};
  if (!localtime_r(&now.tv_sec, &local)) return fields;
  fields.wYear = static_cast<WORD>(local.tm_year + 1900);
  fields.wMonth = static_cast<WORD>(local.tm_mon + 1);
  fields.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  fields.wDay = static_cast<WORD>(local.tm_mday);
  fields.wHour = static_cast<WORD>(local.tm_hour);
  fields.wMinute = static_cast<WORD>(local.tm_min);
  fields.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
  fields.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
  return fields;
}

int64_t utc_offset_100ns() noexcept {
  const time_t now = time(nullptr);
  tzset();
  tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}

}  // namespace qz::os
