// Platform services: the local clock and the current offset of local time from
// UTC. Everything else about dates (fields to counts and back, validity) is the
// runtime's calendar code, the same on every build.
#pragma once

#include <cstdint>

#include "qzutil.h"

namespace qz::os {

// The local wall-clock time now, with milliseconds and wDayOfWeek (GetLocalTime).
SYSTEMTIME local_time() noexcept;

// Local time minus UTC in force now, in 100-nanosecond units, daylight saving
// included (the offset FileTimeToLocalFileTime applies). Positive east of UTC.
int64_t utc_offset_100ns() noexcept;

}  // namespace qz::os
