// Where a count lies relative to a range of counts, shared by the numeric and
// the text range checks.
#pragma once

#include <cstdint>

#include "runtime/calendar.h"

namespace qz {

// 1 when first <= value <= last (closed) or first < value < last (open), else 0;
// a range whose first bound lies after its last holds nothing.
inline int range_result(uint64_t value, uint64_t first, uint64_t last, bool closed) noexcept {
  const int after_first = compare_counts(value, first);
  const int before_last = compare_counts(value, last);
  if (closed) return after_first >= 0 && before_last <= 0 ? 1 : 0;
  return after_first > 0 && before_last < 0 ? 1 : 0;
}

}  // namespace qz
