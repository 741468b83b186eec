// Local clock on Windows.
#include "platform/clock.h"
#include "platform/win32/internal.h"

namespace qz::os {

SYSTEMTIME local_time() noexcept {
  SYSTEMTIME fields{};
  GetLocalTime(&fields);
  return fields;
}

// The difference FileTimeToLocalFileTime makes to the current time is exactly
// the bias it applies to every count.
int64_t utc_offset_100ns() noexcept {
  FILETIME utc{}, local{};
  GetSystemTimeAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
  const auto count = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return count(local) - count(utc);
}

}  // namespace qz::os
