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

// ---- length-based conversions that report what they replaced ----

enum class Cp932Problem : unsigned char {
  kNone,
  kUndefinedPair,   // decoding: a lead byte and a following byte that form no character (gives U+30FB)
  kLoneLead,        // decoding: a lead byte at the very end of the input, or before a NUL (gives
                    // U+30FB for the lead byte alone)
  kUndefinedByte,   // decoding: a single byte without a character of its own: 0x80, 0xA0, 0xFD-0xFF
                    // (give U+0080, U+F8F0, U+F8F1-U+F8F3, as Windows does)
  kMalformedInput,  // encoding: malformed UTF-8 or an unpaired UTF-16 surrogate (gives '?')
  kBestFit,         // encoding: a character with only a best-fit form (gives that form)
  kNoForm,          // encoding: a character with no form at all (gives '?'; two for one above U+FFFF,
                    // as the unit-by-unit conversion does)
  kNoRoom,          // the output was full before the input ended
};

struct Cp932Result {
  size_t read = 0;      // input units consumed (bytes, or UTF-16 units)
  size_t written = 0;   // output units written
  Cp932Problem problem = Cp932Problem::kNone;  // the first problem met
  size_t problem_at = 0;                       // input offset where that character starts
};

enum class OnProblem { kReplace, kStop };  // kStop: stop before the first character that would be
                                           // replaced; `read` is then its offset, nothing of it written

// Length-based conversions: no terminator is read or written; NUL is an ordinary character (a lead
// byte before a NUL: U+30FB for the lead, then U+0000). A character that does not fit in the rest of
// `capacity` stops the conversion (kNoRoom); a character is never split. With at_end false a lead
// byte (or a cut-off UTF-8 sequence, or a high surrogate) that is the last input unit is left unread
// for the next call instead of being replaced. The Shift-JIS rules are those of the conversions
// above. `problem` is the first problem met, kNoRoom included: after a replacement it stays the
// replacement, and `read` short of `length` (beyond what waits for the next call) tells that the
// output was full. Units of `out` past `written` (within `capacity`) may have been changed.
// "Exact form" on encoding: decoding the form gives the character back (the NEC and IBM duplicates
// encode to one pair that decodes to them again, so they are exact; a best-fit form is not).
Cp932Result convert_sjis_to_utf16(const char* in, size_t length, WCHAR* out, size_t capacity,
                                  OnProblem on_problem, bool at_end = true) noexcept;
Cp932Result convert_utf16_to_sjis(const WCHAR* in, size_t length, char* out, size_t capacity,
                                  OnProblem on_problem, bool at_end = true) noexcept;
Cp932Result convert_sjis_to_utf8(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end = true) noexcept;
Cp932Result convert_utf8_to_sjis(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end = true) noexcept;

}  // namespace qz
