// Fixed ASCII texts (format patterns) in units of either width, so that one
// template serves the narrow and the wide variant whatever type WCHAR is.
#pragma once

#include <cstddef>

#include "qzutil.h"

namespace qz {
namespace numbers {

template <class C, size_t N>
struct Ascii {
  C text[N];
};

// ascii<C>("%d").text is "%d" in units of C, terminator included.
template <class C, size_t N>
constexpr Ascii<C, N> ascii(const char (&source)[N]) noexcept {
  Ascii<C, N> out{};
  for (size_t i = 0; i < N; ++i) out.text[i] = static_cast<C>(source[i]);
  return out;
}

}  // namespace numbers
}  // namespace qz
