// Copying a text without one character, for the readers that drop the commas of
// an amount or the blanks of a point or rectangle text before they read it.
#pragma once

#include <cstddef>

#include "frame/text.h"

namespace qz {

// Writes text into out without any character equal to c, and a terminator; out
// needs room for the text and its terminator. Narrow texts walk by characters:
// a double-byte character is never c, so it is kept whole.
template <class C>
void copy_without(C* out, const C* text, C c) noexcept {
  for (TextWalker<C> w(text); !w.at_end(); w.next()) {
    if (w.is(c)) continue;
    for (size_t i = 0; i < w.units(); ++i) *out++ = w.ptr()[i];
  }
  *out = 0;
}

}  // namespace qz
