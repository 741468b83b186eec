// Whole-buffer UTF-8 <-> UTF-16 conversions over the single steps of utf.h.
#include "runtime/utf.h"

#include <cstring>

namespace qz {

namespace {

// Keeps the first problem only. When the output fills up after a malformed sequence, problem still
// names that sequence, and the stop shows in read being below length.
void note_problem(UtfResult* result, UtfProblem problem, size_t at) noexcept {
  if (result->problem == UtfProblem::kNone) {
    result->problem = problem;
    result->problem_at = at;
  }
}

// Counts or writes (out null: counts only) the UTF-16 form of a UTF-8 text.
UtfResult decode_utf8(const unsigned char* in, size_t length, WCHAR* out, size_t capacity, UtfPolicy policy,
                      bool at_end) noexcept {
  UtfResult r;
  size_t i = 0, o = 0;
  while (i < length) {
    // Runs of ASCII go straight across.
    if (in[i] < 0x80) {
      // With an output, the run is limited to the smaller of the room and the input left: 3 free
      // units and 10 ASCII bytes copy 3, and the test after the run then finds ASCII still
      // waiting.
      size_t run = i;
      const size_t limit = out ? i + (capacity - o < length - i ? capacity - o : length - i) : length;
      while (run < limit && in[run] < 0x80) ++run;
      if (out)
        for (size_t k = i; k < run; ++k) out[o + k - i] = static_cast<WCHAR>(in[k]);
      o += run - i;
      i = run;
      if (i == length) break;
      if (in[i] < 0x80) {  // the output is full
        note_problem(&r, UtfProblem::kNoRoom, i);
        break;
      }
    }
    char32_t c = 0;
    const int n = utf8_decode_step(in + i, length - i, at_end, &c);
    if (n == 0) break;  // a cut-off sequence waits for more input
    if (n > 0) {
      const size_t need = c >= 0x10000 ? 2 : 1;
      // Checked before writing, so a pair needing 2 units with 1 left stays unread as a whole.
      if (out && capacity - o < need) {
        note_problem(&r, UtfProblem::kNoRoom, i);
        break;
      }
      if (out) utf16_encode(c, out + o);
      o += need;
      i += static_cast<size_t>(n);
      continue;
    }
    const size_t bad = static_cast<size_t>(-n);
    const bool cut_off = i + bad == length;
    // For the bytes E2 82 41 the step returns -2: kReversible writes DCE2 DC82, kReplace a single
    // FFFD, and decoding resumes at 41.
    const size_t need = policy == UtfPolicy::kReversible ? bad : 1;
    if (out && capacity - o < need) {
      note_problem(&r, UtfProblem::kNoRoom, i);
      break;
    }
    // A stretch that reaches the end of the input counts as truncated only if it begins with a
    // possible lead byte; a stray 80 in last place is malformed.
    note_problem(&r, cut_off && in[i] >= 0xC2 && in[i] <= 0xF4 ? UtfProblem::kTruncated : UtfProblem::kMalformed, i);
    for (size_t k = 0; k < need; ++k) {
      if (out) out[o] = policy == UtfPolicy::kReversible ? static_cast<WCHAR>(0xDC00 + in[i + k]) : WCHAR(0xFFFD);
      ++o;
    }
    i += bad;
  }
  r.read = i;
  r.written = o;
  return r;
}

// Counts or writes (out null: counts only) the UTF-8 form of a UTF-16 text.
UtfResult encode_utf8(const WCHAR* in, size_t length, unsigned char* out, size_t capacity, UtfPolicy policy,
                      bool at_end) noexcept {
  UtfResult r;
  size_t i = 0, o = 0;
  while (i < length) {
    const unsigned u = static_cast<char16_t>(in[i]);
    if (u < 0x80) {
      if (out) {
        if (o == capacity) {
          note_problem(&r, UtfProblem::kNoRoom, i);
          break;
        }
        out[o] = static_cast<unsigned char>(u);
      }
      ++o;
      ++i;
      continue;
    }
    char32_t c = 0;
    const int n = utf16_decode_step(in + i, length - i, at_end, &c);
    if (n == 0) break;
    // The character is built here first, so its size is known before the room check and no partial
    // sequence reaches out.
    unsigned char bytes[4];
    size_t count;
    if (!is_surrogate(c)) {
      count = utf8_encode(c, bytes);
    } else if (policy == UtfPolicy::kReversible) {
      // Undoes the escape of decode_utf8: DCE2 becomes the byte E2. DC00 to DC7F are left out
      // because ASCII bytes are never malformed, so the decoder does not produce them.
      if (c >= 0xDC80 && c <= 0xDCFF) {
        bytes[0] = static_cast<unsigned char>(c - 0xDC00);
        count = 1;
      } else {
        // For example D800 becomes ED A0 80.
        count = utf8_encode(c, bytes);
      }
    } else {
      count = utf8_encode(kReplacementCharacter, bytes);
    }
    if (out && capacity - o < count) {
      note_problem(&r, UtfProblem::kNoRoom, i);
      break;
    }
    // Noted after the room check, so a surrogate left unread is not reported. It is noted under
    // kReversible too, where the conversion still keeps the unit.
    if (is_surrogate(c)) note_problem(&r, UtfProblem::kLoneSurrogate, i);
    if (out) std::memcpy(out + o, bytes, count);
    o += count;
    i += static_cast<size_t>(n);
  }
  r.read = i;
  r.written = o;
  return r;
}

}  // namespace

UtfResult utf8_to_utf16(const char* in, size_t length, WCHAR* out, size_t capacity, UtfPolicy policy,
                        bool at_end) noexcept {
  // A null out means counting to decode_utf8, so it is replaced by a dummy with capacity 0. Any
  // character to be written then stops with kNoRoom, and the dummy is never written.
  if (!out) capacity = 0;
  WCHAR none[1];
  return decode_utf8(reinterpret_cast<const unsigned char*>(in), length, out ? out : none, capacity, policy, at_end);
}

UtfResult utf16_to_utf8(const WCHAR* in, size_t length, char* out, size_t capacity, UtfPolicy policy,
                        bool at_end) noexcept {
  // The same substitution as in utf8_to_utf16 keeps a null out from turning the conversion into a
  // count.
  if (!out) capacity = 0;
  unsigned char none[1];
  return encode_utf8(in, length, out ? reinterpret_cast<unsigned char*>(out) : none, capacity, policy, at_end);
}

size_t utf8_to_utf16_length(const char* in, size_t length, UtfPolicy policy) noexcept {
  // The null out switches off the room checks, so the capacity of 0 has no effect and the whole
  // input is counted.
  return decode_utf8(reinterpret_cast<const unsigned char*>(in), length, nullptr, 0, policy, true).written;
}

size_t utf16_to_utf8_length(const WCHAR* in, size_t length, UtfPolicy policy) noexcept {
  // Pass the policy of the later conversion, as sizes differ: a lone DC80 counts 1 byte under
  // kReversible and 3 under kReplace.
  return encode_utf8(in, length, nullptr, 0, policy, true).written;
}

}  // namespace qz
