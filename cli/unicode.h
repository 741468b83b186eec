// The command's own UTF-8 and UTF-16 code: the shell speaks UTF-8, the library's
// wide functions UTF-16. Malformed input becomes U+FFFD, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qzutil.h"

namespace cli {

using wstring = std::basic_string<WCHAR>;

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `p` (`available` bytes readable). Returns its
// length with the code point in *code_point; -n for a malformed stretch of n
// bytes (the maximal ill-formed prefix, so that decoding resumes where a new
// sequence may start); 0 when the sequence is cut off by the end of the
// available bytes and more may follow (`at_end` false).
int utf8_step(const unsigned char* p, size_t available, bool at_end, uint32_t* code_point);

// Appends the UTF-16 form of a code point (a pair above U+FFFF).
void append_utf16(uint32_t code_point, wstring* out);

// Appends the UTF-8 form of a code point.
void append_utf8(uint32_t code_point, std::string* out);

// Decodes one UTF-16 unit or pair at `p` (`available` units). Returns the units
// taken with the code point in *code_point (an unpaired surrogate is taken alone
// and reported as itself, so that callers can tell); 0 when a high surrogate is
// the last available unit and more may follow.
int utf16_step(const WCHAR* p, size_t available, bool at_end, uint32_t* code_point);

inline bool is_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whole-text conversions for arguments and results.
wstring to_utf16(const std::string& utf8);
std::string to_utf8(const WCHAR* text, size_t length);
inline std::string to_utf8(const WCHAR* text) {
  return to_utf8(text, std::char_traits<WCHAR>::length(text));
}
inline std::string to_utf8(const wstring& text) { return to_utf8(text.data(), text.size()); }

// The Shift-JIS form of a UTF-8 text and back, through the library's conversions.
std::string to_sjis(const std::string& utf8);
std::string sjis_to_utf8(const std::string& sjis);

}  // namespace cli
