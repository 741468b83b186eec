// The small printf-style formatter the families use, bounded by its destination.
//
// Directives: %d %i (int), %u, %x, %X (int taken as 32-bit unsigned), %c (an int
// holding one unit), %s (a terminated text of the same width as the pattern;
// null prints "(null)"), %%. Between '%' and the letter: the flags '-' (align
// left, pad with blanks) and '0' (pad numbers with zeros after the sign), a
// width of decimal digits, and a length: l (32-bit, as LONG and DWORD), ll or
// I64 (64-bit: long long / unsigned long long); a length before %c or %s
// changes nothing. Any other letter after '%' is
// written as it stands (the directive itself gives nothing), as wsprintf does.
//
// The result and its terminator go into buffer[0..capacity); the return value
// is the number of units written without the terminator. When they do not fit,
// buffer receives the empty text (nothing is written when capacity is 0) and
// the result is -1. There is no other length limit.
//
// Templates for C = char and WCHAR, instantiated in format.cpp.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "qzutil.h"

namespace qz {

template <class C>
int format(C* buffer, size_t capacity, const C* pattern, ...) noexcept;

template <class C>
int format_list(C* buffer, size_t capacity, const C* pattern, va_list args) noexcept;

}  // namespace qz
