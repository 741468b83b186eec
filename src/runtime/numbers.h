// Decimal and radix reading and printing, the library's own code on every build
// so that both builds agree and nothing depends on the system's locale.
//
// Readers: leading white space (the ASCII blank, tab, line feed, vertical tab,
// form feed and carriage return only, in both widths), one optional '+' or '-',
// then ASCII digits up to the first other character; 0 when no digit comes
// first. Overflow never wraps: each reader clamps as stated. Narrow texts need no
// walker here: none of the characters a reader takes can be a trail byte, and a
// lead byte ends the number.
//
// Printers: the digits (lower-case letters above 9) with a leading '-' for a
// negative value, and a terminator, into buffer[0..capacity). They return the
// length written; when the text and its terminator do not fit they return -1
// and leave the empty text (nothing at all is written when capacity < 1).
//
// Templates for C = char and WCHAR, instantiated in numbers.cpp.
#pragma once

#include <cstdint>

#include "qzutil.h"

namespace qz {

// Decimal, clamped to [INT32_MIN, INT32_MAX] (atoi / _wtoi).
template <class C>
int32_t read_int32(const C* text) noexcept;

// Decimal, clamped to [INT64_MIN, INT64_MAX] (_atoi64 / _wtoi64).
template <class C>
int64_t read_int64(const C* text) noexcept;

// Decimal, unsigned (_strtoui64 / _wcstoui64 with base 10): a leading minus
// negates in unsigned arithmetic ("-5" gives 2^64-5); a magnitude beyond
// UINT64_MAX gives UINT64_MAX, whatever the sign.
template <class C>
uint64_t read_uint64(const C* text) noexcept;

// strtol / wcstol: base 2 to 36 (digits, then letters of either case), or 0 to
// choose from the text (0x or 0X: 16, a leading 0: 8, else 10); with base 16 (or
// 0) an optional 0x or 0X follows the sign. Clamped to the 32-bit signed range.
// When end is not null, *end receives the position after the last digit read,
// or text itself when no digit was read (a lone "0x" reads no digit) or the
// base is not 0 or 2 to 36 (the result is then 0).
template <class C>
int32_t read_long(const C* text, const C** end, int base) noexcept;

// Decimal with a '-' for a negative value (_i64toa_s / _i64tow_s, _itoa_s with
// radix 10); INT64_MIN prints correctly. At most 20 characters.
template <class C>
int print_int64(int64_t value, C* buffer, int capacity) noexcept;

// The digits of value in radix 2 to 36, lower case (_ui64toa_s / _ui64tow_s,
// _ultoa_s, _itow_s of a value that is not negative). A radix outside 2 to 36
// gives -1 and the empty text.
template <class C>
int print_uint64(uint64_t value, C* buffer, int capacity, int radix = 10) noexcept;

}  // namespace qz
