// Moving a SYSTEMTIME by a number of milliseconds, on its bare count: no time
// zone enters, and the input's wDayOfWeek plays no part.
#include "qzutil.h"
#include "runtime/calendar.h"

namespace qz {
namespace {

// Rewrites every field of *time (wDayOfWeek included) when both the record and
// the moved count are valid times; otherwise leaves the record as it was.
BOOL move_time(SYSTEMTIME* time, DWORD amount, bool forward) noexcept {
  uint64_t count;
  if (!fields_to_count(*time, &count)) return FALSE;
  const uint64_t ticks = static_cast<uint64_t>(amount) * kTicksPerMillisecond;
  // Unsigned arithmetic: a move before 1601 wraps to 2^63 or more and is refused.
  const uint64_t moved = forward ? count + ticks : count - ticks;
  SYSTEMTIME result;
  if (!count_to_fields(moved, &result)) return FALSE;
  *time = result;
  return TRUE;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API BOOL QZ_AddSystemTime(SYSTEMTIME* time, DWORD amount) { return qz::move_time(time, amount, true); }

QZ_API BOOL QZ_SubSystemTime(SYSTEMTIME* time, DWORD amount) { return qz::move_time(time, amount, false); }

}  // extern "C"
