// The byte translation of Linux text streams, between the units a stream moves
// (bytes, or UTF-16 units) and the bytes in its file: CR LF line ends both ways,
// a Ctrl-Z that ends the text when reading, and for Unicode streams UTF-16LE
// files moved as they are or UTF-8 files (after EF BB BF) through the
// runtime's UTF codec. It works on the stream's raw block only and knows
// nothing of glibc's FILE.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/linux/internal.h"
#include "platform/linux/text_stream_cookie.h"
#include "runtime/utf.h"

namespace qz::os {

namespace {

inline bool is_special(unsigned u) noexcept { return u == kLf || u == kCr || u == kCtrlZ; }

}  // namespace

bool fill(TextStream* c, size_t want) noexcept {
  if (c->raw_end - c->raw_pos >= want || c->raw_eof) return true;
  const size_t left = c->raw_end - c->raw_pos;
  std::memmove(c->raw, c->raw + c->raw_pos, left);
  if (c->mark_valid && c->mark_pos >= c->raw_pos) {
    c->mark_pos -= c->raw_pos;
  } else {
    c->mark_valid = false;
  }
  c->raw_pos = 0;
  c->raw_end = left;
  while (c->raw_end - c->raw_pos < want) {
    size_t got = 0;
    if (!read_file(c->file, c->raw + c->raw_end, kRawSize - c->raw_end, &got)) return false;
    if (got == 0) {
      c->raw_eof = true;
      break;
    }
    c->raw_end += got;
  }
  return true;
}

// Sixteen bytes at a time where SSE2 is there: a block without any byte up to
// 0x1A is passed whole.
size_t find_special(const unsigned char* p, size_t count) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
    for (; low != 0; low &= low - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(low));
      if (is_special(p[at])) return at;
    }
  }
#endif
  for (; i < count; ++i)
    if (is_special(p[i])) return i;
  return count;
}

size_t find_special_unit(const unsigned char* p, size_t count) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi16(static_cast<short>(kCtrlZ));
  for (; i + 8 <= count; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
    const __m128i over = _mm_subs_epu16(units, limit);  // zero where the unit is up to 0x1A
    // One bit per unit: the low one of the unit's two bytes.
    unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()))) & 0x5555u;
    for (; low != 0; low &= low - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(low)) / 2;
      if (is_special(p[2 * at] | (p[2 * at + 1] << 8))) return at;
    }
  }
#endif
  for (; i < count; ++i)
    if (is_special(p[2 * i] | (p[2 * i + 1] << 8))) return i;
  return count;
}

Next next_unit(TextStream* c, unsigned* unit) noexcept {
  if (c->pending_unit) {
    *unit = c->pending_unit;
    c->pending_unit = 0;
    return Next::kUnit;
  }
  if (c->at_ctrl_z) return Next::kEnd;
  if (!fill(c, 5)) return Next::kError;
  const unsigned char* p = c->raw + c->raw_pos;
  const size_t have = c->raw_end - c->raw_pos;
  if (c->encoding == StreamEncoding::kUtf16) {
    if (have < 2) return Next::kEnd;  // an odd last byte is no unit
    unsigned u = p[0] | (p[1] << 8);
    if (u == kCtrlZ) {
      c->at_ctrl_z = true;
      return Next::kEnd;
    }
    c->raw_pos += 2;
    if (u == kCr && have >= 4 && p[2] == kLf && p[3] == 0) {
      u = kLf;
      c->raw_pos += 2;
    }
    *unit = u;
    return Next::kUnit;
  }
  if (have == 0) return Next::kEnd;
  const unsigned b = p[0];
  if (b == kCtrlZ) {
    c->at_ctrl_z = true;
    return Next::kEnd;
  }
  if (b < 0x80 || c->encoding == StreamEncoding::kNarrow) {
    c->raw_pos += 1;
    if (b == kCr && have >= 2 && p[1] == kLf) {
      c->raw_pos += 1;
      *unit = kLf;
    } else {
      *unit = b;
    }
    return Next::kUnit;
  }
  // UTF-8: one code point, as one unit or a surrogate pair; a malformed
  // stretch is U+FFFD (fill left at least four bytes unless the file ends).
  char32_t cp = 0;
  const int step = utf8_decode_step(p, have, c->raw_eof, &cp);
  if (step <= 0) {
    c->raw_pos += static_cast<size_t>(step < 0 ? -step : 1);
    *unit = static_cast<unsigned>(kReplacementCharacter);
    return Next::kUnit;
  }
  c->raw_pos += static_cast<size_t>(step);
  WCHAR units[2];
  if (utf16_encode(cp, units) == 2) c->pending_unit = static_cast<char16_t>(units[1]);
  *unit = static_cast<char16_t>(units[0]);
  return Next::kUnit;
}

void forget_read_ahead(TextStream* c) noexcept {
  c->raw_pos = c->raw_end = 0;
  c->raw_eof = false;
  c->pending_unit = 0;
  c->pending_byte = -1;
  c->odd_byte = -1;
  c->at_ctrl_z = false;
  c->mark_valid = false;
}

// ---- Writing: units to raw bytes -------------------------------------------

namespace {

// Collects translated bytes and writes them to the file, at its end when
// appending. Bytes read ahead are given back first, so that the write lands
// where the text was consumed.
class RawWriter {
 public:
  explicit RawWriter(TextStream* c) noexcept : c_(c) {}
  bool put(const unsigned char* data, size_t size) noexcept {
    while (size > 0) {
      if (used_ == sizeof block_ && !flush()) return false;
      size_t take = sizeof block_ - used_;
      if (take > size) take = size;
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
    }
    return true;
  }
  // Writes what was collected; false when the file took less than all of it.
  bool flush() noexcept {
    if (used_ == 0) return true;
    if (c_->raw_end > c_->raw_pos) {
      const int64_t back = -static_cast<int64_t>(c_->raw_end - c_->raw_pos);
      c_->raw_pos = c_->raw_end = 0;
      if (!seek_file(c_->file, back, Whence::kCurrent)) return false;
    }
    c_->raw_pos = c_->raw_end = 0;
    c_->raw_eof = false;
    c_->mark_valid = false;
    size_t done = 0;
    const bool ok = (c_->append ? append_file(c_->file, block_, used_, &done)
                                : write_file(c_->file, block_, used_, &done)) &&
                    done == used_;
    used_ = 0;
    return ok;
  }

 private:
  TextStream* c_;
  unsigned char block_[16 * 1024];
  size_t used_ = 0;
};

bool put_utf8(RawWriter& out, char32_t cp) noexcept {
  unsigned char bytes[4];
  return out.put(bytes, utf8_encode(cp, bytes));
}

// One UTF-16 unit of text to the file in the stream's encoding; LF as CR LF.
bool put_unit(TextStream* c, RawWriter& out, unsigned u) noexcept {
  if (c->encoding == StreamEncoding::kUtf16) {
    static const unsigned char kCrLf16[4] = {kCr, 0, kLf, 0};
    if (u == kLf) return out.put(kCrLf16, 4);
    const unsigned char bytes[2] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)};
    return out.put(bytes, 2);
  }
  // UTF-8: pairs become one code point; a lone surrogate becomes U+FFFD.
  if (c->high_surrogate) {
    const unsigned high = c->high_surrogate;
    c->high_surrogate = 0;
    if (u >= 0xDC00 && u <= 0xDFFF) return put_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
    if (!put_utf8(out, kReplacementCharacter)) return false;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    c->high_surrogate = u;
    return true;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return put_utf8(out, kReplacementCharacter);
  if (u == kLf) {
    static const unsigned char kCrLf[2] = {kCr, kLf};
    return out.put(kCrLf, 2);
  }
  return put_utf8(out, u);
}

}  // namespace

bool write_units(TextStream* c, const unsigned char* p, size_t size) noexcept {
  RawWriter out(c);
  const unsigned char* end = p + size;
  bool ok = true;
  if (c->encoding == StreamEncoding::kNarrow) {
    static const unsigned char kCrLf[2] = {kCr, kLf};
    while (ok && p < end) {
      const void* lf = std::memchr(p, kLf, static_cast<size_t>(end - p));
      const unsigned char* stop = lf ? static_cast<const unsigned char*>(lf) : end;
      ok = out.put(p, static_cast<size_t>(stop - p));
      p = stop;
      if (ok && lf) {
        ok = out.put(kCrLf, 2);
        ++p;
      }
    }
  } else if (c->encoding == StreamEncoding::kUtf16) {
    // Spans of units without LF go out as they are.
    static const unsigned char kCrLf16[4] = {kCr, 0, kLf, 0};
    if (c->odd_byte >= 0 && p < end) {
      const unsigned u = static_cast<unsigned>(c->odd_byte) | (static_cast<unsigned>(*p++) << 8);
      c->odd_byte = -1;
      ok = put_unit(c, out, u);
    }
    while (ok && end - p >= 2) {
      // The next LF unit: a 0x0A byte at a unit's start followed by 0.
      const unsigned char* last = p + ((end - p) & ~static_cast<ptrdiff_t>(1));
      const unsigned char* q = p;
      for (;;) {
        const void* hit = std::memchr(q, kLf, static_cast<size_t>(last - q));
        if (!hit) {
          q = last;
          break;
        }
        q = static_cast<const unsigned char*>(hit);
        if (((q - p) & 1) == 0 && q[1] == 0) break;
        q += 1 + (((q - p) & 1) == 0);
      }
      ok = out.put(p, static_cast<size_t>(q - p));
      p = q;
      if (ok && end - p >= 2) {
        ok = out.put(kCrLf16, 4);
        p += 2;
      }
    }
    if (ok && p < end) c->odd_byte = *p++;
  } else {
    while (ok && p < end) {
      if (c->odd_byte < 0) {
        c->odd_byte = *p++;
        continue;
      }
      const unsigned u = static_cast<unsigned>(c->odd_byte) | (static_cast<unsigned>(*p++) << 8);
      c->odd_byte = -1;
      ok = put_unit(c, out, u);
    }
  }
  // The writer is this call's own: what a failed write leaves in it is dropped
  // with it, so that no later write or flush can send it out of order.
  return ok && out.flush();
}

bool finish_writing(TextStream* c) noexcept {
  if (!c->high_surrogate || c->encoding != StreamEncoding::kUtf8) return true;
  c->high_surrogate = 0;
  RawWriter out(c);
  return put_utf8(out, kReplacementCharacter) && out.flush();
}

int64_t growth_in_file(const TextStream* c, const unsigned char* p, size_t size) noexcept {
  int64_t growth = 0;
  if (c->encoding == StreamEncoding::kNarrow) {
    for (size_t i = 0; i < size; ++i) growth += p[i] == kLf;
    return growth;
  }
  for (size_t i = 0; i + 1 < size; i += 2) {
    const unsigned u = p[i] | (p[i + 1] << 8);
    if (c->encoding == StreamEncoding::kUtf16) {
      growth += u == kLf ? 2 : 0;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      growth += 0;  // a pair takes four bytes either way
    } else {
      growth += u == kLf ? 0 : u < 0x80 ? -1 : u < 0x800 ? 0 : 1;
    }
  }
  return growth;
}

}  // namespace qz::os
