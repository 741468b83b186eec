// The library's one UTF-8 / UTF-16 codec. Every caller names its policy for a
// bad sequence, and every conversion reports where the first one was:
//  - kReplace: a malformed UTF-8 stretch (its maximal ill-formed prefix, as
//    Unicode recommends) or an unpaired surrogate becomes U+FFFD. For text.
//  - kReversible: nothing is lost, so that a name read from the file system can
//    be handed back to it. A UTF-8 byte that starts no valid sequence becomes the
//    unit 0xDC00 + byte (U+DC80-U+DCFF); on the way back such a lone unit is its
//    byte again and any other unpaired surrogate takes its three-byte form. For
//    paths.
// The single-step functions are inline so that the converter core and the text
// streams use them in their loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzutil.h"

namespace qz {

enum class UtfPolicy { kReplace, kReversible };

enum class UtfProblem {
  kNone,
  kMalformed,      // a UTF-8 byte that starts or continues no valid sequence
  kTruncated,      // a sequence cut off by the end of the input
  kLoneSurrogate,  // a UTF-16 surrogate without its partner
  kNoRoom,         // the output was full before the input ended
};

// What a conversion did: units read and written, and the first problem with
// the input offset where it starts (`problem_at` is meaningless for kNone).
struct UtfResult {
  size_t read = 0;
  size_t written = 0;
  UtfProblem problem = UtfProblem::kNone;
  size_t problem_at = 0;
};

constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool is_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at p, of which `available` (> 0) bytes may be read.
// Returns its length with the code point in *code_point; -n for a malformed
// stretch of n bytes (the maximal ill-formed prefix: decoding resumes where a
// new sequence may start); 0 when a valid prefix is cut off by the end of the
// available bytes and `at_end` is false (more may follow). With `at_end` true a
// cut-off prefix is malformed.
inline int utf8_decode_step(const unsigned char* p, size_t available, bool at_end, char32_t* code_point) noexcept {
  const unsigned lead = p[0];
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  int extra;
  char32_t c;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    if (static_cast<size_t>(i) >= available) return at_end ? -i : 0;
    const unsigned b = p[i];
    if (b < (i == 1 ? low : 0x80u) || b > (i == 1 ? high : 0xBFu)) return -i;
    c = (c << 6) | (b & 0x3F);
  }
  *code_point = c;
  return extra + 1;
}

// Decodes one UTF-16 unit or pair at p (`available` > 0 units). Returns the
// units taken with the code point in *code_point: an unpaired surrogate is taken
// alone and reported as itself (is_surrogate tells); 0 when a high surrogate is
// the last available unit and `at_end` is false.
inline int utf16_decode_step(const WCHAR* p, size_t available, bool at_end, char32_t* code_point) noexcept {
  const char32_t u = static_cast<char16_t>(p[0]);
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (available < 2) {
      if (!at_end) return 0;
    } else {
      const char32_t v = static_cast<char16_t>(p[1]);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        *code_point = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
        return 2;
      }
    }
  }
  *code_point = u;
  return 1;
}

// Writes the UTF-8 form of c (any value up to U+10FFFF; a surrogate takes its
// three-byte form) to out, which has room for 4 bytes. Returns the bytes written.
inline size_t utf8_encode(char32_t c, unsigned char* out) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

// Writes the UTF-16 form of c (one unit, or a pair above U+FFFF) to out, which
// has room for 2 units. Returns the units written.
inline size_t utf16_encode(char32_t c, WCHAR* out) noexcept {
  if (c < 0x10000) {
    out[0] = static_cast<WCHAR>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<WCHAR>(0xD800 + (c >> 10));
  out[1] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
  return 2;
}

// Converts `length` bytes of UTF-8 to UTF-16 in out (room for `capacity`
// units; no terminator is read or written). Stops when the next character does
// not fit (kNoRoom), never splitting a pair. With `at_end` false a sequence cut
// off by the end of the input is left unread for the next call instead of being
// reported. The result of a kReplace conversion names the first bad sequence,
// and the conversion goes on past it.
UtfResult utf8_to_utf16(const char* in, size_t length, WCHAR* out, size_t capacity, UtfPolicy policy,
                        bool at_end = true) noexcept;

// Converts `length` UTF-16 units to UTF-8 in out (room for `capacity` bytes),
// with the same rules as above; a high surrogate at the end of the input is
// left unread when `at_end` is false.
UtfResult utf16_to_utf8(const WCHAR* in, size_t length, char* out, size_t capacity, UtfPolicy policy,
                        bool at_end = true) noexcept;

// The exact number of units / bytes the conversions above write for the whole
// input (at_end true), without writing anything.
size_t utf8_to_utf16_length(const char* in, size_t length, UtfPolicy policy) noexcept;
size_t utf16_to_utf8_length(const WCHAR* in, size_t length, UtfPolicy policy) noexcept;

}  // namespace qz
