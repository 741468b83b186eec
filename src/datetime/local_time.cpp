/*
 * Moves 100 ns counts between UTC and local time through one range-checked helper, which both
 * directions and the clock reading share.
 */
#include "datetime/local_time.h"

#include "platform/os.h"
#include "runtime/calendar.h"

namespace qz {
namespace {

// count + offset (forward) or count - offset, when both ends are valid times.
bool shift(uint64_t count, int64_t offset, bool forward, uint64_t* out) noexcept {
  if (count >= kCountLimit) return false;
  // With an offset of +9 hours, going to local adds and going to UTC subtracts; a negative offset
  // swaps the two.
  const bool later = (offset >= 0) == forward;
  // Negating after the cast to unsigned is defined even for the lowest int64_t, where -offset
  // would overflow.
  const uint64_t distance = offset >= 0 ? static_cast<uint64_t>(offset) : 0 - static_cast<uint64_t>(offset);
  if (!later && count < distance) return false;
  const uint64_t shifted = later ? count + distance : count - distance;
  if (shifted >= kCountLimit) return false;
  *out = shifted;
  return true;
}

}  // namespace

bool utc_to_local(uint64_t utc, uint64_t* local) noexcept {
  return shift(utc, os::utc_offset_100ns(), true, local);
}

bool local_to_utc(uint64_t local, uint64_t* utc) noexcept {
  return shift(local, os::utc_offset_100ns(), false, utc);
}

bool local_clock_count(uint64_t* count) noexcept {
  return fields_to_count(os::local_time(), count);
}

bool local_clock_as_utc(uint64_t* count) noexcept {
  uint64_t local;
  return local_clock_count(&local) && local_to_utc(local, count);
}

}  // namespace qz
