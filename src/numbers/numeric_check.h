// The decimal-digit test shared by the numeric check and the narrow grouping.
#pragma once

#include "frame/text.h"

namespace qz {

// True when every character of text is one of 0-9 (also for the empty text).
// A double-byte character is never a digit.
template <class C>
bool is_numeric(const C* text) noexcept {
  for (TextWalker<C> w(text); !w.at_end(); w.next()) {
    const C c = *w.ptr();
    if (w.units() != 1 || c < C('0') || c > C('9')) return false;
  }
  return true;
}

}  // namespace qz
