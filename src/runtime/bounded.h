// Bounded copy and append. A text that does not fit is refused whole: the
// destination receives the empty text (when capacity >= 1), nothing is written
// at or past dest[capacity], and the call reports false. Nothing here ever calls
// a crash or invalid-parameter handler.
#pragma once

#include <cstddef>

#include "frame/text.h"

namespace qz {

// Copies at most count units of text (stopping at its terminator) and a
// terminator into dest[0..capacity). Refused when the copied units and the
// terminator do not fit.
template <class C>
bool copy_units(C* dest, long long capacity, const C* text, size_t count) noexcept {
  if (capacity <= 0) return false;
  const size_t room = static_cast<size_t>(capacity);
  size_t n = 0;
  while (n < count && n < room && text[n]) ++n;
  if (n == room) {  // measured first, so that no part of a refused text is written
    dest[0] = 0;
    return false;
  }
  for (size_t i = 0; i < n; ++i) dest[i] = text[i];
  dest[n] = 0;
  return true;
}

// Copies text with its terminator into dest[0..capacity).
// Returns true when it fitted (length < capacity).
template <class C>
bool copy_text(C* dest, long long capacity, const C* text) noexcept {
  return copy_units(dest, capacity, text, static_cast<size_t>(-1));
}

// Appends text to the terminated text in dest[0..capacity). Refused (dest becomes
// the empty text) when dest holds no terminator within capacity or the result
// and its terminator do not fit.
template <class C>
bool append_text(C* dest, long long capacity, const C* text) noexcept {
  if (capacity <= 0) return false;
  const size_t room = static_cast<size_t>(capacity);
  size_t end = 0;
  while (end < room && dest[end]) ++end;
  if (end == room) {
    dest[0] = 0;
    return false;
  }
  size_t i = 0;
  for (; end + i < room && text[i]; ++i) {
  }
  if (end + i == room) {
    dest[0] = 0;
    return false;
  }
  for (size_t k = 0; k < i; ++k) dest[end + k] = text[k];
  dest[end + i] = 0;
  return true;
}

}  // namespace qz
