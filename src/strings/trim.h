// Trimming one character from either end of a text, and zero suppression.
// Narrow texts walk by characters: a double-byte character never equals the trim
// character, so trimming never cuts one. Results go through the bounded copy: a
// result that does not fit in `capacity` gives the empty text and 0.
#pragma once

#include "frame/text.h"
#include "runtime/bounded.h"

namespace qz {

// The first character of text that is not c (the terminator when there is none).
template <class C>
const C* skip_leading(const C* text, C c) noexcept {
  TextWalker<C> w(text);
  while (!w.at_end() && w.is(c)) w.next();
  return w.ptr();
}

template <class C>
int trim_left(C* buffer, const C* text, int capacity, C c) noexcept {
  if (!copy_text(buffer, capacity, skip_leading(text, c))) return 0;
  return static_cast<int>(text_length(buffer));
}

// buffer may be text itself (the copy only moves units onto themselves).
template <class C>
int trim_right(C* buffer, const C* text, int capacity, C c) noexcept {
  size_t keep = 0;
  for (TextWalker<C> w(text); !w.at_end(); w.next())
    if (!w.is(c)) keep = w.pos() + w.units();
  if (!copy_units(buffer, capacity, text, keep)) return 0;
  return static_cast<int>(keep);
}

// The text after the left trim must fit in capacity; the right trim then works
// on buffer in place.
template <class C>
int trim_both(C* buffer, const C* text, int capacity, C c) noexcept {
  if (!copy_text(buffer, capacity, skip_leading(text, c))) return 0;
  return trim_right(buffer, buffer, capacity, c);
}

// Drops the leading '0' characters (0x30 only: a sign, a blank, a point or a
// full-width zero stops it).
template <class C>
int suppress_zeros(C* buffer, const C* text, int capacity) noexcept {
  return trim_left(buffer, text, capacity, C('0'));
}

}  // namespace qz
