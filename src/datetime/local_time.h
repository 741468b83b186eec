// Local time and UTC as counts of the runtime calendar. Local counts differ from
// UTC counts by the offset in force now (daylight saving included), not by the
// one in force at the converted time, as FileTimeToLocalFileTime and
// LocalFileTimeToFileTime do.
#pragma once

#include <cstdint>

namespace qz {

// UTC count to local count, and back. Refused (false, *out untouched) when the
// given count or the result is not a valid time (before 1601 or 2^63 and more),
// so that a shift never wraps into a time far from the one given.
bool utc_to_local(uint64_t utc, uint64_t* local) noexcept;
bool local_to_utc(uint64_t local, uint64_t* utc) noexcept;

// The local clock, milliseconds included, as a local count.
bool local_clock_count(uint64_t* count) noexcept;

// The local clock brought into the UTC frame of counts read from local texts.
bool local_clock_as_utc(uint64_t* count) noexcept;

}  // namespace qz
