// Fixed ASCII texts (format strings, names) for either character width, so that
// one template serves the narrow and the wide variant whatever type WCHAR is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzutil.h"

namespace qz {

template <class C, size_t N>
struct Literal {
  C text[N];
};

// literal<C>("abc").text is "abc" in units of C, terminator included;
// literal<C, 8>("abc") pads it with zeros to 8 units (for tables of one type).
template <class C, size_t Size = 0, size_t N>
constexpr Literal<C, (Size > N ? Size : N)> literal(const char (&ascii)[N]) noexcept {
  Literal<C, (Size > N ? Size : N)> out{};
  for (size_t i = 0; i < N; ++i) out.text[i] = static_cast<C>(ascii[i]);
  return out;
}

// A character's unit as a non-negative number (a narrow byte is not sign-extended).
inline int unit_value(char c) noexcept { return static_cast<unsigned char>(c); }
inline int unit_value(WCHAR c) noexcept { return static_cast<int>(static_cast<uint16_t>(c)); }

}  // namespace qz
