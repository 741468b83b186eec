// Conversion between Shift-JIS (Windows code page 932, best-fit forms included)
// and UTF-16, from the library's own tables, so that it is the same on every
// system whatever its code page.
//
// Decoding: a byte that is not a lead byte is one unit (0x80 is U+0080, 0xA0
// U+F8F0, 0xFD-0xFF U+F8F1-U+F8F3). A lead byte followed by any byte but NUL is
// one unit that takes both bytes: the character, or U+30FB when the pair is
// undefined or the second byte is no trail byte. A lead byte at the end or before
// a NUL is U+30FB on its own.
// Encoding: each UTF-16 unit on its own, best-fit forms included; a unit without a
// form, and every surrogate (a pair gives two), becomes '?'.
#pragma once

#include <cstddef>

#include "qzutil.h"

namespace qz {

// Decodes `length` bytes of Shift-JIS (no terminator needed, NUL is just U+0000)
// into UTF-16. `out` must have room for `length` units (each byte yields at most
// one unit); the unit after the result may be set to 0. Returns units written.
size_t sjis_decode(const char* text, size_t length, WCHAR* out) noexcept;

// Encodes `length` UTF-16 units into Shift-JIS; `out` must have room for
// 2*length bytes; a byte after the result may be set to 0. Returns bytes written.
size_t sjis_encode(const WCHAR* text, size_t length, char* out) noexcept;

// Exact sizes of the results above, without writing anything.
size_t sjis_decoded_length(const char* text, size_t length) noexcept;
size_t sjis_encoded_length(const WCHAR* text, size_t length) noexcept;

// MultiByteToWideChar / WideCharToMultiByte semantics (source length -1) on
// terminated texts: convert the text and its terminator into `buffer` and return
// the units / bytes written, terminator included, or 0 when they do not fit in
// `capacity` (also for a capacity below 1, which leaves the buffer untouched).
// Never write past `capacity` nor, after a success, past the terminator; after a
// failure everything they wrote is zero again, so the buffer holds the empty text.
// Nothing after the terminator of `text` is read.
int sjis_to_utf16(const char* text, WCHAR* buffer, int capacity) noexcept;
int utf16_to_sjis(const WCHAR* text, char* buffer, int capacity) noexcept;

}  // namespace qz
