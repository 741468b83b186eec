// Local clock on POSIX systems: follows TZ and the system zone as the C library does.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/clock.h"

namespace qz::os {

namespace {

// localtime_r need not notice a change of TZ by itself, and tzset() reads the
// zone again on every call (with TZ unset it looks at /etc/localtime each
// time), which costs more than the rest of a clock reading. So the fields of
// the last second converted are kept, and the zone is read again (and the
// fields converted anew) only for another second or when TZ's value differs
// from the one of the last reading: at most once a second while TZ stays,
// which follows a replaced zone file too.
class LocalZone {
 public:
  // The local fields of t; false when the C library cannot convert it.
  bool fields_of(time_t t, tm* out) noexcept {
    // Busy elsewhere (or held by a thread that did not follow a fork into this
    // process): the zone is read and the time converted without the copy.
    if (pthread_mutex_trylock(&mutex_) != 0) {
      tzset();
      return localtime_r(&t, out) != nullptr;
    }
    const char* tz = getenv("TZ");
    if (!converted_ || t != converted_time_ || !same_as_last(tz)) {
      tzset();
      remember(tz);
      converted_ = localtime_r(&t, &converted_fields_) != nullptr;
      converted_time_ = t;
    }
    const bool ok = converted_;
    if (ok) *out = converted_fields_;
    pthread_mutex_unlock(&mutex_);
    return ok;
  }

 private:
  bool same_as_last(const char* tz) const noexcept {
    if (tz == nullptr) return !tz_set_;
    return tz_set_ && !tz_too_long_ && strcmp(tz, tz_) == 0;
  }
  // A value too long to keep never matches: the zone is read every time then.
  void remember(const char* tz) noexcept {
    tz_set_ = tz != nullptr;
    tz_too_long_ = false;
    tz_[0] = 0;
    if (!tz) return;
    const size_t length = strlen(tz);
    tz_too_long_ = length >= sizeof tz_;
    if (!tz_too_long_) memcpy(tz_, tz, length + 1);
  }

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  bool tz_set_ = false;
  bool tz_too_long_ = false;
  char tz_[256] = {};
  bool converted_ = false;
  time_t converted_time_ = 0;
  tm converted_fields_ = {};
};

LocalZone zone;

}  // namespace

SYSTEMTIME local_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  SYSTEMTIME fields{};
  if (!zone.fields_of(now.tv_sec, &local)) return fields;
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
  tm local{};
  if (!zone.fields_of(now, &local)) return 0;
  return static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}

}  // namespace qz::os
