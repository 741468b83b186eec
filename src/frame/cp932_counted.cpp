// The length-based conversions between Shift-JIS and UTF-16 or UTF-8 that report
// what they replaced. One template per direction; the UTF side is a small reader
// or writer over the runtime codec's single steps, so that UTF-16 and UTF-8 take
// exactly the same Shift-JIS rules. Each template has a fast path over blocks
// that holds only for text without replacements; a block with one is converted
// again character by character, which settles every problem.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/cp932.h"
#include "frame/cp932_blocks.h"
#include "frame/cp932_kernels.h"
#include "frame/cp932_tables.h"
#include "runtime/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {
namespace {

using cp932::kDecodeLeadRow;
using cp932::kDecodeUnits;
using cp932_blocks::encoded_form;
using cp932_blocks::kBlock;

constexpr unsigned kDefaultUnit = 0x30FB;  // what an undefined pair or a lone lead byte becomes
constexpr unsigned char kDefaultByte = '?';

void note_problem(Cp932Result* result, Cp932Problem problem, size_t at) noexcept {
  if (result->problem == Cp932Problem::kNone) {
    result->problem = problem;
    result->problem_at = at;
  }
}

// ---- decoding ----

// One Shift-JIS character: its unit, the bytes it takes (0 when it must wait for
// more input) and what was replaced.
struct SjisChar {
  unsigned unit;
  size_t size;
  Cp932Problem problem;
};

inline bool is_undefined_byte(unsigned b) noexcept { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Decodes the character at p, of which `available` (> 0) bytes may be read, by
// the rules of sjis_decode.
inline SjisChar decode_char(const unsigned char* p, size_t available, bool at_end) noexcept {
  const unsigned b = p[0];
  const unsigned row = kDecodeLeadRow[b];
  if (row == 0) {
    return {kDecodeUnits[b], 1, is_undefined_byte(b) ? Cp932Problem::kUndefinedByte : Cp932Problem::kNone};
  }
  if (available < 2) return {kDefaultUnit, at_end ? 1u : 0u, Cp932Problem::kLoneLead};
  const unsigned next = p[1];
  if (next == 0) return {kDefaultUnit, 1, Cp932Problem::kLoneLead};
  const unsigned unit = kDecodeUnits[row << 8 | next];
  // The middle dot 0x81 0x45 is the one pair whose own character is the default unit.
  const bool undefined = unit == kDefaultUnit && (b != 0x81 || next != 0x45);
  return {unit, 2, undefined ? Cp932Problem::kUndefinedPair : Cp932Problem::kNone};
}

// The form of a unit in the output's encoding: at most 3 units, returns how many.
inline size_t unit_form(unsigned unit, WCHAR* form) noexcept {
  form[0] = static_cast<WCHAR>(unit);
  return 1;
}
inline size_t unit_form(unsigned unit, unsigned char* form) noexcept { return utf8_encode(unit, form); }

// ---- encoding ----

// One character of the UTF input: its code point, the units it takes (0 when
// it must wait for more input), and whether it was malformed.
struct UtfChar {
  char32_t code_point;
  size_t size;
  bool malformed;
};

inline UtfChar read_char(const WCHAR* p, size_t available, bool at_end) noexcept {
  char32_t c = 0;
  const int n = utf16_decode_step(p, available, at_end, &c);
  return {c, static_cast<size_t>(n), n > 0 && is_surrogate(c)};
}

inline UtfChar read_char(const unsigned char* p, size_t available, bool at_end) noexcept {
  char32_t c = 0;
  const int n = utf8_decode_step(p, available, at_end, &c);
  if (n < 0) return {0, static_cast<size_t>(-n), true};
  return {c, static_cast<size_t>(n), false};
}

// The unit that a form decodes to.
inline unsigned decoded_form(unsigned form) noexcept {
  if (form <= 0xFF) return kDecodeUnits[form];
  return kDecodeUnits[kDecodeLeadRow[form & 0xFF] << 8 | form >> 8];
}

// The Shift-JIS bytes of one character (at most 2) and what was replaced.
struct SjisForm {
  unsigned char bytes[2];
  size_t size;
  Cp932Problem problem;
};

inline SjisForm form_of(const UtfChar& c) noexcept {
  if (c.malformed) return {{kDefaultByte, 0}, 1, Cp932Problem::kMalformedInput};
  // Above U+FFFF: one default byte for each of the two UTF-16 units.
  if (c.code_point >= 0x10000) return {{kDefaultByte, kDefaultByte}, 2, Cp932Problem::kNoForm};
  const unsigned u = static_cast<unsigned>(c.code_point);
  const unsigned form = encoded_form(u);
  SjisForm f{{static_cast<unsigned char>(form), static_cast<unsigned char>(form >> 8)},
             form > 0xFF ? 2u : 1u, Cp932Problem::kNone};
  if (decoded_form(form) != u) f.problem = form == kDefaultByte ? Cp932Problem::kNoForm : Cp932Problem::kBestFit;
  return f;
}

// ---- tables for the fast paths, derived once from the code page tables ----

constexpr size_t kDecodeRows = 61;  // row 0 and one row per lead byte (0x81-0x9F, 0xE0-0xFC)
using cp932_kernels::kReplaced;

struct FastTables {
  // Per index of kDecodeUnits: the unit, with kReplaced for a character that is
  // a replacement (an undefined pair, a lead byte alone, an undefined byte).
  uint32_t utf16[kDecodeRows * 256];
  // The same with the unit's UTF-8 bytes (first lowest) and their number in
  // bits 24-25.
  uint32_t utf8[kDecodeRows * 256];
  // Bit u set for each UTF-16 unit whose form is not exact (surrogates included).
  uint32_t inexact[0x10000 / 32];
  // The table of cp932_kernels::EncodeTables: the form of every unit, '?'
  // where it is not exact, and two more entries.
  uint16_t encode_forms[0x10000 + 2];
  cp932_kernels::EncodeTables encode;
};

FastTables make_fast_tables() noexcept {
  FastTables t{};
  for (size_t index = 0; index < kDecodeRows * 256; ++index) {
    const unsigned row = static_cast<unsigned>(index >> 8), column = index & 0xFF;
    const unsigned unit = kDecodeUnits[index];
    bool replaced;
    if (row == 0) {
      // A lead byte's own entry in row 0 is never used: a lead byte alone finds its row.
      replaced = is_undefined_byte(column) || kDecodeLeadRow[column] != 0;
    } else {
      // Column 0 is a lead byte before a NUL, alone.
      replaced = unit == kDefaultUnit && !(row == kDecodeLeadRow[0x81] && column == 0x45);
    }
    unsigned char bytes[4];
    const size_t size = utf8_encode(unit, bytes);
    uint32_t packed = static_cast<uint32_t>(size) << 24;
    for (size_t k = 0; k < size; ++k) packed |= static_cast<uint32_t>(bytes[k]) << (8 * k);
    t.utf16[index] = unit | (replaced ? kReplaced : 0);
    t.utf8[index] = packed | (replaced ? kReplaced : 0);
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    if (is_surrogate(u) || decoded_form(encoded_form(u)) != u) t.inexact[u >> 5] |= 1u << (u & 31);
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    const bool exact = !(t.inexact[u >> 5] >> (u & 31) & 1);
    t.encode_forms[u] = static_cast<uint16_t>(exact ? encoded_form(u) : kDefaultByte);
  }
  t.encode = {t.encode_forms};
  return t;
}

// Built on first use (thread-safe, as every function-local static).
const FastTables& fast_tables() noexcept {
  static const FastTables tables = make_fast_tables();
  return tables;
}

// ---- decoding, fast path and character by character ----

// True when one of the units is one that a replacement gives (U+30FB, also
// the middle dot's own unit; U+0080; U+F8F0-U+F8F3).
inline bool any_replaced_unit(const WCHAR* units, size_t count) noexcept {
  size_t k = 0;
#if defined(__SSE2__)
  for (; count - k >= 8; k += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + k));
    const __m128i replaced = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16(0x30FB)), _mm_cmpeq_epi16(u, _mm_set1_epi16(0x0080))),
        _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFFFC))),
                        _mm_set1_epi16(static_cast<short>(0xF8F0))));
    if (_mm_movemask_epi8(replaced) != 0) return true;
  }
#endif
  for (; k < count; ++k) {
    const unsigned u = static_cast<uint16_t>(units[k]);
    if (u == kDefaultUnit || u == 0x0080 || (u & 0xFFFC) == 0xF8F0) return true;
  }
  return false;
}

// The fast path's entries and loop, by output type.
inline const uint32_t* fast_entries(const FastTables& t, WCHAR*) noexcept { return t.utf16; }
inline const uint32_t* fast_entries(const FastTables& t, unsigned char*) noexcept { return t.utf8; }

inline size_t decode_fast(const cp932_kernels::Kernels& k, const unsigned char* in, size_t length, size_t* at,
                          WCHAR* out, size_t o, size_t capacity, const uint32_t* entries) noexcept {
  return k.decode_to_utf16(in, length, at, out, o, capacity, entries);
}
inline size_t decode_fast(const cp932_kernels::Kernels& k, const unsigned char* in, size_t length, size_t* at,
                          unsigned char* out, size_t o, size_t capacity, const uint32_t* entries) noexcept {
  return k.decode_to_utf8(in, length, at, out, o, capacity, entries);
}
inline size_t encode_fast(const cp932_kernels::Kernels& k, const WCHAR* in, size_t length, size_t* at,
                          unsigned char* out, size_t o, size_t capacity,
                          const cp932_kernels::EncodeTables& tables) noexcept {
  return k.encode_utf16(in, length, at, out, o, capacity, tables);
}
inline size_t encode_fast(const cp932_kernels::Kernels& k, const unsigned char* in, size_t length, size_t* at,
                          unsigned char* out, size_t o, size_t capacity,
                          const cp932_kernels::EncodeTables& tables) noexcept {
  return k.encode_utf8(in, length, at, out, o, capacity, tables);
}

template <class Out>
Cp932Result decode_counted(const cp932_kernels::Kernels& kernels, const unsigned char* in, size_t length, Out* out,
                           size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  const uint32_t* entries = fast_entries(fast_tables(), out);
  Cp932Result r;
  size_t i = 0, o = 0;
  bool done = false;
  while (!done && i < length) {
    if constexpr (std::is_same_v<Out, WCHAR>) {
      // Short texts and the last bytes, too few for the loops, by the
      // terminated conversions' block code, kept when it took them all and
      // gave no replacement.
      const size_t rest = length - i;
      if (rest <= 8 * kBlock) {
        size_t consumed;
        const size_t n = cp932_kernels::decode_in_blocks(in + i, rest, out + o, capacity - o, &consumed);
        if (consumed == rest && !any_replaced_unit(out + o, n)) {
          i = length;
          o += n;
          break;
        }
      }
    }
    o = decode_fast(kernels, in, length, &i, out, o, capacity, entries);
    // Then a block's worth character by character: the block with a
    // replacement, or the end of the input or of the room.
    const size_t end = length - i > kBlock ? i + kBlock : length;
    while (i < end) {
      const SjisChar c = decode_char(in + i, length - i, at_end);
      if (c.size == 0) {  // a lead byte waits for its second byte
        done = true;
        break;
      }
      if (c.problem != Cp932Problem::kNone && on_problem == OnProblem::kStop) {
        note_problem(&r, c.problem, i);
        done = true;
        break;
      }
      Out form[4];
      const size_t n = unit_form(c.unit, form);
      if (capacity - o < n) {
        note_problem(&r, Cp932Problem::kNoRoom, i);
        done = true;
        break;
      }
      if (c.problem != Cp932Problem::kNone) note_problem(&r, c.problem, i);
      for (size_t k = 0; k < n; ++k) out[o + k] = form[k];
      o += n;
      i += c.size;
    }
  }
  r.read = i;
  r.written = o;
  return r;
}

// ---- encoding, fast path and character by character ----

template <class In>
Cp932Result encode_counted(const cp932_kernels::Kernels& kernels, const In* in, size_t length, unsigned char* out,
                           size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  const FastTables& fast = fast_tables();
  Cp932Result r;
  size_t i = 0, o = 0;
  bool done = false;
  while (!done && i < length) {
    o = encode_fast(kernels, in, length, &i, out, o, capacity, fast.encode);
    const size_t end = length - i > kBlock ? i + kBlock : length;
    while (i < end) {
      const UtfChar c = read_char(in + i, length - i, at_end);
      if (c.size == 0) {  // a cut-off sequence waits for the rest
        done = true;
        break;
      }
      const SjisForm f = form_of(c);
      if (f.problem != Cp932Problem::kNone && on_problem == OnProblem::kStop) {
        note_problem(&r, f.problem, i);
        done = true;
        break;
      }
      if (capacity - o < f.size) {
        note_problem(&r, Cp932Problem::kNoRoom, i);
        done = true;
        break;
      }
      if (f.problem != Cp932Problem::kNone) note_problem(&r, f.problem, i);
      out[o] = f.bytes[0];
      if (f.size == 2) out[o + 1] = f.bytes[1];
      o += f.size;
      i += c.size;
    }
  }
  r.read = i;
  r.written = o;
  return r;
}

inline const unsigned char* bytes_of(const char* p) noexcept { return reinterpret_cast<const unsigned char*>(p); }
inline unsigned char* bytes_of(char* p) noexcept { return reinterpret_cast<unsigned char*>(p); }

}  // namespace

namespace cp932_kernels {

Cp932Result convert_sjis_to_utf16(const Kernels& kernels, const char* in, size_t length, WCHAR* out,
                                  size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  return decode_counted(kernels, bytes_of(in), length, out, capacity, on_problem, at_end);
}

Cp932Result convert_sjis_to_utf8(const Kernels& kernels, const char* in, size_t length, char* out,
                                 size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  return decode_counted(kernels, bytes_of(in), length, bytes_of(out), capacity, on_problem, at_end);
}

Cp932Result convert_utf16_to_sjis(const Kernels& kernels, const WCHAR* in, size_t length, char* out,
                                  size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  return encode_counted(kernels, in, length, bytes_of(out), capacity, on_problem, at_end);
}

Cp932Result convert_utf8_to_sjis(const Kernels& kernels, const char* in, size_t length, char* out,
                                 size_t capacity, OnProblem on_problem, bool at_end) noexcept {
  return encode_counted(kernels, bytes_of(in), length, bytes_of(out), capacity, on_problem, at_end);
}

}  // namespace cp932_kernels

Cp932Result convert_sjis_to_utf16(const char* in, size_t length, WCHAR* out, size_t capacity,
                                  OnProblem on_problem, bool at_end) noexcept {
  return cp932_kernels::convert_sjis_to_utf16(cp932_kernels::active_kernels(), in, length, out, capacity,
                                              on_problem, at_end);
}

Cp932Result convert_sjis_to_utf8(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end) noexcept {
  return cp932_kernels::convert_sjis_to_utf8(cp932_kernels::active_kernels(), in, length, out, capacity,
                                             on_problem, at_end);
}

Cp932Result convert_utf16_to_sjis(const WCHAR* in, size_t length, char* out, size_t capacity,
                                  OnProblem on_problem, bool at_end) noexcept {
  return cp932_kernels::convert_utf16_to_sjis(cp932_kernels::active_kernels(), in, length, out, capacity,
                                              on_problem, at_end);
}

Cp932Result convert_utf8_to_sjis(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end) noexcept {
  return cp932_kernels::convert_utf8_to_sjis(cp932_kernels::active_kernels(), in, length, out, capacity,
                                             on_problem, at_end);
}

}  // namespace qz
