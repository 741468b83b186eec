// Digit grouping: a delimiter between groups of `group` characters, counted from
// the right end of the text.
#pragma once

#include <cstddef>

#include "frame/text.h"
#include "numbers/numeric_check.h"

namespace qz {

// Writes text grouped into buffer[0..capacity) and returns the grouped length.
// Refusals, all with -1:
//  - group < 1, or capacity < 1: buffer untouched;
//  - narrow text that is not numeric: buffer untouched;
//  - grouped text and terminator longer than capacity: buffer gets the empty text.
// The wide variant groups any text unit by unit; a leading sign is simply one
// more character of the leftmost group. The narrow variant only ever groups
// digits, so its units are characters.
template <class C>
int group_digits(const C* text, C* buffer, int capacity, C delimiter, int group) noexcept {
  if (group < 1 || capacity < 1) return -1;
  if (sizeof(C) == 1 && !is_numeric(text)) return -1;
  buffer[0] = 0;
  const size_t length = text_length(text);
  const size_t step = static_cast<size_t>(group);
  const size_t delimiters = length > 0 ? (length - 1) / step : 0;
  const size_t grouped = length + delimiters;
  if (grouped >= static_cast<size_t>(capacity)) return -1;
  size_t next_break = length % step == 0 ? step : length % step;
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i == next_break) {
      buffer[out++] = delimiter;
      next_break += step;
    }
    buffer[out++] = text[i];
  }
  buffer[out] = 0;
  return static_cast<int>(out);
}

}  // namespace qz
