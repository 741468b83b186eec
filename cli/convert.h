// Conversion of spans of text between Shift-JIS (code page 932), UTF-8 and
// UTF-16 little-endian, and the places where a character would be replaced.
// The Shift-JIS rules come from the library's converter core, the UTF rules from
// the runtime codec; this file only puts them together for the command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qzutil.h"

namespace cli {

enum class Encoding { sjis, utf8, utf16 };

// "sjis" (also "shift-jis", "shift_jis", "cp932"), "utf8" ("utf-8"), "utf16"
// ("utf-16", "utf-16le", "utf16le"), in any case; false for anything else.
bool encoding_from_name(const std::string& name, Encoding* encoding);
const char* encoding_name(Encoding encoding);

// Bytes per code unit: 2 for UTF-16, else 1.
inline size_t unit_size(Encoding e) { return e == Encoding::utf16 ? 2 : 1; }

// Why a character would be replaced.
enum class Problem : unsigned char {
  none,
  undefined_pair,  // Shift-JIS: a lead byte and a second byte that form no character
  lone_lead,       // Shift-JIS: a lead byte at the end of the input
  undefined_byte,  // Shift-JIS: 0x80, 0xA0, 0xFD-0xFF, which have no character of their own
  malformed_utf8,  // UTF-8: a byte sequence that is not well formed
  lone_surrogate,  // UTF-16: a surrogate without its partner
  odd_byte,        // UTF-16: a single byte left at the end
  best_fit,        // encoding to Shift-JIS: only a best-fit form exists
  no_form,         // encoding to Shift-JIS: no form at all
};

// What one call did, in bytes: input consumed, output written, and the first
// problem with the input offset where its character starts.
struct Span {
  size_t read = 0;
  size_t written = 0;
  Problem problem = Problem::none;
  size_t problem_at = 0;
};

// Converts `size` bytes at `in` into `out` (room for `capacity` bytes, at least
// output_capacity(from, to, size)). Both buffers are arrays of WCHAR, so that
// UTF-16 is read and written in place. With `stop` the conversion ends before
// the first character that would be replaced (`read` is then its offset);
// otherwise it replaces as Windows does and reports the first replacement.
// With `at_end` false an incomplete character at the end is left unread.
Span convert_span(Encoding from, Encoding to, const char* in, size_t size, char* out, size_t capacity,
                  bool stop, bool at_end);

// The most bytes convert_span can write for `size` input bytes.
size_t output_capacity(Encoding from, Encoding to, size_t size);

// The length in bytes of the character at `at` (of `size` bytes left in a span
// that ends between characters) for which convert_span reported `problem`.
size_t problem_length(Encoding from, Problem problem, const char* at, size_t size);

// What the character at `at` (`length` bytes) becomes in `to`: "U+30FB" for a
// Unicode output, the replacement between quotes (such as 'e' or '?') for
// Shift-JIS.
std::string replacement_text(Encoding from, Encoding to, const char* at, size_t length);

// A short description of a problem, such as "undefined Shift-JIS pair".
const char* problem_text(Problem problem);

// Number of characters (code points; a replaced stretch counts one) in a span
// that begins and ends between characters.
uint64_t count_characters(Encoding encoding, const char* data, size_t size);

}  // namespace cli
