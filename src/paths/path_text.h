// Scanning and copying helpers of the path and command-line family. A path is
// only a text: the backslash is the one folder separator, the colon ends the
// drive, the last full stop begins the extension. Narrow texts are walked by
// characters, so the second byte 0x5C of a double-byte character (表, ソ) is
// never taken for a backslash.
#pragma once

#include <cstddef>

#include "frame/text.h"
#include "runtime/bounded.h"
#include "runtime/limits.h"

namespace qz {

constexpr size_t kNotFound = static_cast<size_t>(-1);

template <class C>
bool is_empty(const C* text) noexcept { return text == nullptr || *text == 0; }

// The empty text of either width, for a null input treated as empty.
template <class C>
const C* or_empty(const C* text) noexcept {
  static constexpr C empty[1] = {0};
  return text ? text : empty;
}

// Sets buffer to the empty text when it has room for one.
template <class C>
void clear(C* buffer, int capacity) noexcept {
  if (capacity > 0) buffer[0] = 0;
}

// Position of the last character of text that is `a` or `b`; kNotFound when
// there is none.
template <class C>
size_t find_last(const C* text, C a, C b) noexcept {
  size_t last = kNotFound;
  for (TextWalker<C> w(text); !w.at_end(); w.next())
    if (w.is(a) || w.is(b)) last = w.pos();
  return last;
}

template <class C>
size_t find_last(const C* text, C c) noexcept { return find_last(text, c, c); }

// Copies the `count` units at from into buffer[0..capacity) with a terminator;
// a piece that does not fit is refused whole (buffer empty). Returns the length
// now in buffer. `count` never runs past the text's terminator.
template <class C>
int copy_piece(C* buffer, int capacity, const C* from, size_t count) noexcept {
  return copy_units(buffer, capacity, from, count) ? static_cast<int>(count) : 0;
}

}  // namespace qz
