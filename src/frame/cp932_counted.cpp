// The length-based conversions between Shift-JIS and UTF-16 or UTF-8 that report
// what they replaced. One template per direction; the UTF side is a small reader
// or writer over the runtime codec's single steps, so that UTF-16 and UTF-8 take
// exactly the same Shift-JIS rules.
#include <cstring>

#include "frame/cp932.h"
#include "frame/cp932_tables.h"
#include "runtime/utf.h"

namespace qz {
namespace {

using cp932::kDecodeLeadRow;
using cp932::kDecodeUnits;
using cp932::kEncodePage;
using cp932::kEncodePages;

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

template <class Out>
Cp932Result decode_counted(const unsigned char* in, size_t length, Out* out, size_t capacity,
                           OnProblem on_problem, bool at_end) noexcept {
  Cp932Result r;
  size_t i = 0, o = 0;
  while (i < length) {
    // ASCII is the same in every encoding here.
    if (in[i] < 0x80) {
      const size_t room = capacity - o < length - i ? capacity - o : length - i;
      size_t k = 0;
      while (k < room && in[i + k] < 0x80) {
        out[o + k] = static_cast<Out>(in[i + k]);
        ++k;
      }
      i += k, o += k;
      if (i == length) break;
      if (in[i] < 0x80) {
        note_problem(&r, Cp932Problem::kNoRoom, i);
        break;
      }
    }
    const SjisChar c = decode_char(in + i, length - i, at_end);
    if (c.size == 0) break;  // a lead byte waits for its second byte
    if (c.problem != Cp932Problem::kNone && on_problem == OnProblem::kStop) {
      note_problem(&r, c.problem, i);
      break;
    }
    Out form[4];
    const size_t n = unit_form(c.unit, form);
    if (capacity - o < n) {
      note_problem(&r, Cp932Problem::kNoRoom, i);
      break;
    }
    if (c.problem != Cp932Problem::kNone) note_problem(&r, c.problem, i);
    for (size_t k = 0; k < n; ++k) out[o + k] = form[k];
    o += n;
    i += c.size;
  }
  r.read = i;
  r.written = o;
  return r;
}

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

// The bytes of the form of BMP unit u in output order, the first in the low 8
// bits; above 0xFF when the form has two bytes.
inline unsigned encoded_form(unsigned u) noexcept { return kEncodePages[kEncodePage[u >> 8]][u & 0xFF]; }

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

template <class In>
Cp932Result encode_counted(const In* in, size_t length, unsigned char* out, size_t capacity,
                           OnProblem on_problem, bool at_end) noexcept {
  Cp932Result r;
  size_t i = 0, o = 0;
  while (i < length) {
    if (static_cast<unsigned>(in[i]) < 0x80) {
      const size_t room = capacity - o < length - i ? capacity - o : length - i;
      size_t k = 0;
      while (k < room && static_cast<unsigned>(in[i + k]) < 0x80) {
        out[o + k] = static_cast<unsigned char>(in[i + k]);
        ++k;
      }
      i += k, o += k;
      if (i == length) break;
      if (static_cast<unsigned>(in[i]) < 0x80) {
        note_problem(&r, Cp932Problem::kNoRoom, i);
        break;
      }
    }
    const UtfChar c = read_char(in + i, length - i, at_end);
    if (c.size == 0) break;  // a cut-off sequence waits for the rest
    const SjisForm f = form_of(c);
    if (f.problem != Cp932Problem::kNone && on_problem == OnProblem::kStop) {
      note_problem(&r, f.problem, i);
      break;
    }
    if (capacity - o < f.size) {
      note_problem(&r, Cp932Problem::kNoRoom, i);
      break;
    }
    if (f.problem != Cp932Problem::kNone) note_problem(&r, f.problem, i);
    out[o] = f.bytes[0];
    if (f.size == 2) out[o + 1] = f.bytes[1];
    o += f.size;
    i += c.size;
  }
  r.read = i;
  r.written = o;
  return r;
}

inline const unsigned char* bytes_of(const char* p) noexcept { return reinterpret_cast<const unsigned char*>(p); }
inline unsigned char* bytes_of(char* p) noexcept { return reinterpret_cast<unsigned char*>(p); }

}  // namespace

Cp932Result convert_sjis_to_utf16(const char* in, size_t length, WCHAR* out, size_t capacity,
                                  OnProblem on_problem, bool at_end) noexcept {
  return decode_counted(bytes_of(in), length, out, capacity, on_problem, at_end);
}

Cp932Result convert_sjis_to_utf8(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end) noexcept {
  return decode_counted(bytes_of(in), length, bytes_of(out), capacity, on_problem, at_end);
}

Cp932Result convert_utf16_to_sjis(const WCHAR* in, size_t length, char* out, size_t capacity,
                                  OnProblem on_problem, bool at_end) noexcept {
  return encode_counted(in, length, bytes_of(out), capacity, on_problem, at_end);
}

Cp932Result convert_utf8_to_sjis(const char* in, size_t length, char* out, size_t capacity,
                                 OnProblem on_problem, bool at_end) noexcept {
  return encode_counted(bytes_of(in), length, bytes_of(out), capacity, on_problem, at_end);
}

}  // namespace qz
