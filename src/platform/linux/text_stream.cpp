// Text streams on Linux: a glibc FILE made with fopencookie over the library's
// own translation between the stream's units and the bytes on disk, so that a
// caller's fread, fwrite, fseek and clearerr on the FILE see the Windows text
// mode.
//
// A stream that only writes lets glibc buffer the untranslated text; the
// cookie translates whole blocks on their way to the file. A stream that reads
// is unbuffered on glibc's side: the cookie keeps the file's raw bytes and
// translates them as they are consumed, by the line functions here (which reach
// the cookie through a tag in the FILE's spare bytes) or by glibc on behalf of
// the caller. So positions are exact file offsets: glibc never holds translated
// text whose raw length it would have to guess, and the text it holds for
// writing is counted by the length it will take in the file.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/text_stream.h"

#include <stdio.h>
#include <sys/single_threaded.h>

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/linux/internal.h"
#include "platform/text_file_start.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the Unicode stream hands out WCHAR units as their memory bytes");

namespace qz::os {

namespace {

constexpr unsigned kCr = 0x0D;
constexpr unsigned kLf = 0x0A;
constexpr unsigned kCtrlZ = 0x1A;
constexpr size_t kRawSize = 64 * 1024;
constexpr uint64_t kTagMagic = 0x51a7e87f11e5ca11ull;

struct TextCookie {
  FileHandle file = nullptr;
  FILE* stream = nullptr;
  StreamEncoding encoding = StreamEncoding::kNarrow;
  bool append = false;
  bool at_ctrl_z = false;  // a Ctrl-Z ended the text; cleared by a seek
  bool raw_eof = false;    // the last fill found the end of the file
  // Bytes read from the file and not yet consumed. A stream that only writes
  // never reads: glibc's buffer of untranslated text lives here then.
  unsigned char raw[kRawSize];
  size_t raw_pos = 0;
  size_t raw_end = 0;
  // A unit decoded but not yet handed out: the low surrogate of a UTF-8 pair.
  unsigned pending_unit = 0;
  // The FILE's byte view of a Unicode stream: a unit's second byte still to go.
  int pending_byte = -1;
  // Unicode writes through the FILE: a unit's first byte, and a high surrogate
  // waiting for its low one (UTF-8 files).
  int odd_byte = -1;
  unsigned high_surrogate = 0;
};

// ---- The FILE side ---------------------------------------------------------

// glibc keeps its own idea of the file offset, which reads it does not see make
// wrong; without it, glibc asks the cookie.
void forget_offset(FILE* stream) noexcept {
  if (stream) stream->_offset = -1;
}

void set_flag(FILE* stream, int flag) noexcept {
  if (stream) stream->_flags |= flag;
}

void tag_stream(FILE* stream, TextCookie* cookie) noexcept {
  static_assert(sizeof stream->_unused2 >= sizeof cookie + sizeof kTagMagic, "room for the tag");
  std::memcpy(stream->_unused2, &cookie, sizeof cookie);
  std::memcpy(stream->_unused2 + sizeof cookie, &kTagMagic, sizeof kTagMagic);
}

// The cookie of a reading stream of ours, else null.
TextCookie* cookie_of(FILE* stream) noexcept {
  uint64_t magic = 0;
  std::memcpy(&magic, stream->_unused2 + sizeof(TextCookie*), sizeof magic);
  if (magic != kTagMagic) return nullptr;
  TextCookie* cookie = nullptr;
  std::memcpy(&cookie, stream->_unused2, sizeof cookie);
  return cookie != nullptr && cookie->stream == stream ? cookie : nullptr;
}

// ---- Reading: raw bytes to units -------------------------------------------

// Makes at least `want` raw bytes available unless the file ends first; false
// on a read error.
bool fill(TextCookie* c, size_t want) noexcept {
  if (c->raw_end - c->raw_pos >= want || c->raw_eof) return true;
  const size_t left = c->raw_end - c->raw_pos;
  std::memmove(c->raw, c->raw + c->raw_pos, left);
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

// The first of `count` bytes (units) that may need translating: LF, CR or
// Ctrl-Z; `count` when there is none. Sixteen bytes at a time where SSE2 is
// there: a block without any byte up to 0x1A is passed whole.
inline bool is_special(unsigned u) noexcept { return u == kLf || u == kCr || u == kCtrlZ; }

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

enum class Next { kUnit, kEnd, kError };

// The next unit of text of any encoding, with CR LF taken as LF and Ctrl-Z as
// the end.
Next next_unit(TextCookie* c, unsigned* unit) noexcept {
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
  // UTF-8: one code point, as one unit or a surrogate pair; a byte that starts
  // no valid sequence is U+FFFD.
  size_t length = 0;
  unsigned cp = 0;
  unsigned least = 0;
  if ((b & 0xE0) == 0xC0) {
    length = 2, cp = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, cp = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, cp = b & 0x07, least = 0x10000;
  }
  bool valid = length != 0 && length <= have;
  for (size_t i = 1; valid && i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) valid = false;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
  if (!valid) {
    c->raw_pos += 1;
    *unit = 0xFFFD;
    return Next::kUnit;
  }
  c->raw_pos += length;
  if (cp >= 0x10000) {
    *unit = 0xD800 + ((cp - 0x10000) >> 10);
    c->pending_unit = 0xDC00 + ((cp - 0x10000) & 0x3FF);
  } else {
    *unit = cp;
  }
  return Next::kUnit;
}

// A narrow line straight from the raw block: the bytes up to the next LF, CR
// or Ctrl-Z are copied whole. Returns the bytes stored; *ended tells whether
// the text ended (or failed).
size_t read_narrow_line(TextCookie* c, char* out, size_t room, Next* ended) noexcept {
  size_t n = 0;
  *ended = Next::kUnit;
  if (c->at_ctrl_z) {
    *ended = Next::kEnd;
    return 0;
  }
  while (n < room) {
    if (c->raw_pos == c->raw_end) {
      if (!fill(c, 1)) {
        *ended = Next::kError;
        break;
      }
      if (c->raw_pos == c->raw_end) {
        *ended = Next::kEnd;
        break;
      }
    }
    size_t span = c->raw_end - c->raw_pos;
    if (span > room - n) span = room - n;
    const unsigned char* from = c->raw + c->raw_pos;
    const size_t plain = find_special(from, span);
    std::memcpy(out + n, from, plain);
    n += plain;
    c->raw_pos += plain;
    if (plain == span) continue;  // room full, or block used up
    const unsigned b = from[plain];
    if (b == kLf) {
      out[n++] = static_cast<char>(kLf);
      c->raw_pos += 1;
      return n;
    }
    if (b == kCtrlZ) {
      c->at_ctrl_z = true;
      *ended = Next::kEnd;
      break;
    }
    // A CR: CR LF ends the line; any other CR is kept.
    if (c->raw_end - c->raw_pos < 2 && !fill(c, 2)) {
      *ended = Next::kError;
      break;
    }
    if (c->raw_end - c->raw_pos >= 2 && c->raw[c->raw_pos + 1] == kLf) {
      out[n++] = static_cast<char>(kLf);
      c->raw_pos += 2;
      return n;
    }
    out[n++] = static_cast<char>(kCr);
    c->raw_pos += 1;
  }
  return n;
}

// A wide line: UTF-16 files copied straight from the raw block up to the next
// LF, CR or Ctrl-Z; the others (and CR, Ctrl-Z) through next_unit.
size_t read_wide_line(TextCookie* c, WCHAR* out, size_t room, Next* ended) noexcept {
  size_t n = 0;
  *ended = Next::kUnit;
  while (n < room) {
    if (c->encoding == StreamEncoding::kUtf16 && !c->pending_unit && !c->at_ctrl_z) {
      if (c->raw_end - c->raw_pos < 4 && !fill(c, 4)) {
        *ended = Next::kError;
        break;
      }
      size_t span = (c->raw_end - c->raw_pos) / 2;
      if (span > room - n) span = room - n;
      if (span > 0) {
        const unsigned char* from = c->raw + c->raw_pos;
        const size_t plain = find_special_unit(from, span);
        std::memcpy(out + n, from, plain * sizeof(WCHAR));
        n += plain;
        c->raw_pos += 2 * plain;
        if (plain == span) continue;  // room full, or block used up
        if (from[2 * plain] == kLf) {
          out[n++] = static_cast<WCHAR>(kLf);
          c->raw_pos += 2;
          return n;
        }
      }
    }
    unsigned u = 0;
    *ended = next_unit(c, &u);
    if (*ended != Next::kUnit) break;
    out[n++] = static_cast<WCHAR>(u);
    if (u == kLf) break;
  }
  return n;
}

// ---- Writing: units to raw bytes -------------------------------------------

// Collects translated bytes and writes them to the file, at its end when
// appending. Bytes read ahead are given back first, so that the write lands
// where the text was consumed.
class RawWriter {
 public:
  explicit RawWriter(TextCookie* c) noexcept : c_(c) {}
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
  bool flush() noexcept {
    if (used_ == 0) return true;
    if (c_->raw_end > c_->raw_pos) {
      const int64_t back = -static_cast<int64_t>(c_->raw_end - c_->raw_pos);
      c_->raw_pos = c_->raw_end = 0;
      if (!seek_file(c_->file, back, Whence::kCurrent)) return false;
    }
    c_->raw_pos = c_->raw_end = 0;
    size_t done = 0;
    const bool ok = (c_->append ? append_file(c_->file, block_, used_, &done)
                                : write_file(c_->file, block_, used_, &done)) &&
                    done == used_;
    used_ = 0;
    return ok;
  }

 private:
  TextCookie* c_;
  unsigned char block_[16 * 1024];
  size_t used_ = 0;
};

bool put_utf8(RawWriter& out, unsigned cp) noexcept {
  unsigned char bytes[4];
  size_t count;
  if (cp < 0x80) {
    bytes[0] = static_cast<unsigned char>(cp), count = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    count = 2;
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    count = 4;
  }
  return out.put(bytes, count);
}

// One UTF-16 unit of text to the file in the stream's encoding; LF as CR LF.
bool put_unit(TextCookie* c, RawWriter& out, unsigned u) noexcept {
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
    if (!put_utf8(out, 0xFFFD)) return false;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    c->high_surrogate = u;
    return true;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return put_utf8(out, 0xFFFD);
  if (u == kLf) {
    static const unsigned char kCrLf[2] = {kCr, kLf};
    return out.put(kCrLf, 2);
  }
  return put_utf8(out, u);
}

// ---- The cookie functions ---------------------------------------------------

ssize_t cookie_read(void* cookie, char* buffer, size_t size) {
  TextCookie* c = static_cast<TextCookie*>(cookie);
  forget_offset(c->stream);
  c->raw_eof = false;  // the file may have grown since
  size_t n = 0;
  while (n < size) {
    if (c->pending_byte >= 0) {
      buffer[n++] = static_cast<char>(c->pending_byte);
      c->pending_byte = -1;
      continue;
    }
    unsigned u = 0;
    const Next got = next_unit(c, &u);
    if (got == Next::kError) return n ? static_cast<ssize_t>(n) : -1;
    if (got == Next::kEnd) break;
    buffer[n++] = static_cast<char>(u & 0xFF);
    if (c->encoding != StreamEncoding::kNarrow) c->pending_byte = static_cast<int>(u >> 8);
  }
  return static_cast<ssize_t>(n);
}

ssize_t cookie_write(void* cookie, const char* buffer, size_t size) {
  TextCookie* c = static_cast<TextCookie*>(cookie);
  forget_offset(c->stream);
  RawWriter out(c);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer);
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
  if (ok) ok = out.flush();
  if (!ok) {
    set_flag(c->stream, _IO_ERR_SEEN);
    return 0;
  }
  return static_cast<ssize_t>(size);
}

// How many more bytes than it has the text glibc holds for writing will take in
// the file: ftell adds the held text's own length to the cookie's position.
int64_t held_text_growth(const TextCookie* c) noexcept {
  const FILE* stream = c->stream;
  if (!stream || stream->_IO_write_ptr <= stream->_IO_write_base) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(stream->_IO_write_base);
  const size_t size = static_cast<size_t>(stream->_IO_write_ptr - stream->_IO_write_base);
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

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  TextCookie* c = static_cast<TextCookie*>(cookie);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    int64_t at = 0;
    if (!seek_file(c->file, 0, Whence::kCurrent, &at)) return -1;
    base = at - static_cast<int64_t>(c->raw_end - c->raw_pos);
    if (*offset == 0) {
      // ftell: the position is reported, nothing moves. (glibc's own relative
      // moves before a flush are never 0.)
      *offset = static_cast<off64_t>(base + held_text_growth(c));
      return 0;
    }
  } else if (whence == SEEK_END) {
    uint64_t size = 0;
    if (!file_size(c->file, &size)) return -1;
    base = static_cast<int64_t>(size);
  } else if (whence != SEEK_SET) {
    return -1;
  }
  const int64_t target = base + static_cast<int64_t>(*offset);
  if (target < 0) return -1;
  int64_t at = 0;
  if (!seek_file(c->file, target, Whence::kBegin, &at)) return -1;
  c->raw_pos = c->raw_end = 0;
  c->raw_eof = false;
  c->pending_unit = 0;
  c->pending_byte = -1;
  c->odd_byte = -1;
  c->at_ctrl_z = false;
  *offset = static_cast<off64_t>(at);
  return 0;
}

int cookie_close(void* cookie) {
  TextCookie* c = static_cast<TextCookie*>(cookie);
  bool ok = true;
  if (c->high_surrogate && c->encoding == StreamEncoding::kUtf8) {
    RawWriter out(c);
    ok = put_utf8(out, 0xFFFD) && out.flush();
  }
  ok = close_file(c->file) && ok;
  delete c;
  return ok ? 0 : -1;
}

// Runs a line read on a stream of ours: refuses it after the end of the text
// (the indicator is sticky), sets the indicators the way the runtime's line
// functions do.
template <class C>
C* read_through_cookie(TextCookie* c, C* buffer, int capacity, size_t* length) noexcept {
  FILE* stream = c->stream;
  if (stream->_flags & _IO_EOF_SEEN) return nullptr;
  // The lock guards against the caller's own use of the FILE on other threads.
  const bool lock = !__libc_single_threaded;
  if (lock) flockfile(stream);
  forget_offset(stream);
  c->raw_eof = false;
  const size_t room = static_cast<size_t>(capacity) - 1;
  Next ended = Next::kUnit;
  size_t n = 0;
  bool line_end = false;
  // Text the caller pushed back with ungetc (glibc holds it) comes first.
  while (n < room && !line_end && stream->_IO_read_ptr < stream->_IO_read_end) {
    unsigned u = static_cast<unsigned char>(*stream->_IO_read_ptr++);
    if constexpr (sizeof(C) != 1) {
      const int high = getc_unlocked(stream);
      if (high == EOF) break;
      u |= static_cast<unsigned>(high) << 8;
    }
    buffer[n++] = static_cast<C>(u);
    line_end = u == kLf;
  }
  // Half a unit taken through the FILE: the line starts at the next whole unit.
  c->pending_byte = -1;
  if (!line_end && !(stream->_flags & _IO_EOF_SEEN)) {
    if constexpr (sizeof(C) == 1) {
      n += read_narrow_line(c, buffer + n, room - n, &ended);
    } else {
      n += read_wide_line(c, buffer + n, room - n, &ended);
    }
  }
  if (ended == Next::kEnd) set_flag(stream, _IO_EOF_SEEN);
  if (ended == Next::kError) set_flag(stream, _IO_ERR_SEEN);
  if (lock) funlockfile(stream);
  if (n == 0) return nullptr;
  buffer[n] = 0;
  if (length) *length = n;
  return buffer;
}

}  // namespace

FILE* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error) noexcept {
  StreamEncoding encoding = StreamEncoding::kNarrow;
  FileHandle file = start_text_file(path, mode, &encoding, error);
  if (!file) return nullptr;
  TextCookie* c = new (std::nothrow) TextCookie;
  if (!c) {
    close_file(file);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  c->file = file;
  c->encoding = encoding;
  c->append = mode.how == TextOpen::kAppend;
  const char* letters = mode.how == TextOpen::kRead ? (mode.update ? "r+" : "r")
                        : mode.how == TextOpen::kWrite ? (mode.update ? "w+" : "w")
                                                       : (mode.update ? "a+" : "a");
  cookie_io_functions_t functions;
  functions.read = cookie_read;
  functions.write = cookie_write;
  functions.seek = cookie_seek;
  functions.close = cookie_close;
  FILE* stream = fopencookie(c, letters, functions);
  if (!stream) {
    close_file(file);
    delete c;
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  c->stream = stream;
  const bool reads = mode.how == TextOpen::kRead || mode.update;
  if (reads) {
    setvbuf(stream, nullptr, _IONBF, 0);
    tag_stream(stream, c);
  } else {
    // glibc never frees a buffer it was given, nor touches it once the cookie
    // is closed, so the cookie's unused read block serves.
    std::memset(stream->_unused2, 0, sizeof stream->_unused2);
    setvbuf(stream, reinterpret_cast<char*>(c->raw), _IOFBF, sizeof c->raw);
  }
  return stream;
}

bool close_text_stream(FILE* stream) noexcept { return stream && fclose(stream) == 0; }

bool stream_at_end(FILE* stream) noexcept {
  return (__libc_single_threaded ? feof_unlocked(stream) : feof(stream)) != 0;
}

bool stream_failed(FILE* stream) noexcept {
  return (__libc_single_threaded ? ferror_unlocked(stream) : ferror(stream)) != 0;
}

template <class C>
C* read_line_of(FILE* stream, C* buffer, int capacity, size_t* length) noexcept {
  if (!stream || !buffer || capacity < 1) return nullptr;
  if (capacity == 1) {
    buffer[0] = 0;
    if (length) *length = 0;
    return buffer;
  }
  TextCookie* c = cookie_of(stream);
  if (c) return read_through_cookie(c, buffer, capacity, length);
  // A stream that cannot read: glibc's read fails and sets the error indicator.
  fgetc(stream);
  return nullptr;
}

char* read_line(FILE* stream, bool unicode, char* buffer, int capacity, size_t* length) noexcept {
  // Narrow reads of a Unicode stream are refused, as the runtime refuses them.
  if (unicode) return nullptr;
  return read_line_of(stream, buffer, capacity, length);
}

WCHAR* read_line(FILE* stream, bool unicode, WCHAR* buffer, int capacity, size_t* length) noexcept {
  return read_line_of(stream, buffer, capacity, length);
}

bool write_text(FILE* stream, bool unicode, const char* text, size_t length) noexcept {
  // Narrow writes to a Unicode stream are refused, as the runtime refuses them.
  if (!stream || !text || unicode) return false;
  return (__libc_single_threaded ? fwrite_unlocked(text, 1, length, stream) : fwrite(text, 1, length, stream)) == length;
}

bool write_text(FILE* stream, bool unicode, const WCHAR* text, size_t length) noexcept {
  if (!stream || !text) return false;
  if (unicode) {
    return (__libc_single_threaded ? fwrite_unlocked(text, sizeof(WCHAR), length, stream)
                                   : fwrite(text, sizeof(WCHAR), length, stream)) == length;
  }
  // Wide text on a narrow stream: units up to 0xFF are bytes, any other fails.
  flockfile(stream);
  bool ok = true;
  for (size_t i = 0; ok && i < length; ++i) {
    const unsigned u = static_cast<uint16_t>(text[i]);
    if (u > 0xFF) {
      set_flag(stream, _IO_ERR_SEEN);
      ok = false;
    } else {
      ok = putc_unlocked(static_cast<int>(u), stream) != EOF;
    }
  }
  funlockfile(stream);
  return ok;
}

}  // namespace qz::os
