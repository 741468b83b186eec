#include "frame/cp932.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "frame/cp932_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {
namespace {

using cp932::kDecodeLeadRow;
using cp932::kDecodeUnits;
using cp932::kEncodePage;
using cp932::kEncodePages;

// The fast paths work on blocks of 16 bytes or units: a block of ASCII is copied
// with a few vector instructions (ASCII is the same in both encodings), any other
// block is converted character by character without data-dependent branches.
constexpr size_t kBlock = 16;

// Bytes of the code page 932 form of a unit in output order, the first in the low
// 8 bits; above 0xFF when the form has two bytes.
inline unsigned encoded_form(unsigned unit) noexcept {
  return kEncodePages[kEncodePage[unit >> 8]][unit & 0xFF];
}

// Copies `size` (at most 32) bytes with a few fixed-size moves, overlapping where
// needed, instead of a call.
inline void copy_small(void* to, const void* from, size_t size) noexcept {
  unsigned char* d = static_cast<unsigned char*>(to);
  const unsigned char* s = static_cast<const unsigned char*>(from);
  if (size >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + size - 16, s + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + size - 8, s + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + size - 4, s + size - 4, 4);
  } else {
    for (size_t k = 0; k < size; ++k) d[k] = s[k];
  }
}

// Index in kDecodeUnits of the character that starts at p, `next` being the byte
// after it: the row of a lead byte with the next byte as column, else row 0 with
// the byte itself. A lead byte before a NUL thus finds the default unit.
inline unsigned char_index(const unsigned char* p, unsigned next) noexcept {
  const unsigned row = kDecodeLeadRow[p[0]];
  return row << 8 | (row != 0 ? next : p[0]);
}

// ---- block primitives: SSE2 where the target has it, plain code elsewhere ----

#if defined(__SSE2__)

inline __m128i load16(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// 0xFF in the lanes whose byte lies in [low, high], 0 elsewhere.
inline __m128i lead_range(__m128i bytes, unsigned char low, unsigned char high) noexcept {
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
  const __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
}

// Bit j set when p[j] is not ASCII.
inline unsigned non_ascii_bytes(const unsigned char* p) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(load16(p)));
}

// For the 16 characters that could start at p[0] to p[15]: index[j] gets
// char_index(p + j, p[j + 1]). Returns the bits j at which a character would take
// two bytes (a lead byte followed by anything but NUL). Reads p[0] to p[16].
inline unsigned block_indexes(const unsigned char* p, uint16_t* index) noexcept {
  const __m128i bytes = load16(p);
  const __m128i next = load16(p + 1);
  const __m128i low_leads = lead_range(bytes, 0x81, 0x9F);
  const __m128i high_leads = lead_range(bytes, 0xE0, 0xFC);
  const __m128i leads = _mm_or_si128(low_leads, high_leads);
  // Rows 1-31 for 0x81-0x9F, 32-60 for 0xE0-0xFC.
  const __m128i row = _mm_or_si128(
      _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80))), low_leads),
      _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC0))), high_leads));
  const __m128i column = _mm_or_si128(_mm_and_si128(next, leads), _mm_andnot_si128(leads, bytes));
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(column, row));
  _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(column, row));
  // Keeps the indexes in memory: reading them back one by one is cheaper than
  // extracting each lane, which the compiler would otherwise do.
  __asm__("" : "+m"(*reinterpret_cast<uint16_t(*)[kBlock]>(index)));
  const __m128i nul_next = _mm_cmpeq_epi8(next, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(nul_next, leads)));
}

// Widens 16 ASCII bytes to units.
inline void widen_block(const unsigned char* p, WCHAR* out) noexcept {
  const __m128i bytes = load16(p);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

// Narrows 16 units to bytes when they are all ASCII and tells whether they were
// (the 16 bytes at out are written either way).
inline bool narrow_ascii_block(const WCHAR* in, unsigned char* out) noexcept {
  const __m128i lo = load16(in);
  const __m128i hi = load16(in + 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
  const __m128i above = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i any = _mm_and_si128(_mm_or_si128(lo, hi), above);
  return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF;
}

#else

inline unsigned non_ascii_bytes(const unsigned char* p) noexcept {
  unsigned bits = 0;
  for (unsigned j = 0; j < kBlock; ++j) bits |= static_cast<unsigned>(p[j] >> 7) << j;
  return bits;
}

inline unsigned block_indexes(const unsigned char* p, uint16_t* index) noexcept {
  unsigned pairs = 0;
  for (unsigned j = 0; j < kBlock; ++j) {
    index[j] = static_cast<uint16_t>(char_index(p + j, p[j + 1]));
    pairs |= static_cast<unsigned>(kDecodeLeadRow[p[j]] != 0 && p[j + 1] != 0) << j;
  }
  return pairs;
}

inline void widen_block(const unsigned char* p, WCHAR* out) noexcept {
  for (size_t j = 0; j < kBlock; ++j) out[j] = p[j];
}

inline bool narrow_ascii_block(const WCHAR* in, unsigned char* out) noexcept {
  unsigned any = 0;
  for (size_t j = 0; j < kBlock; ++j) {
    any |= in[j];
    out[j] = static_cast<unsigned char>(in[j]);
  }
  return any < 0x80;
}

#endif

// Where the characters of 8 bytes start. Index: carry << 8 | candidates, where
// bit j of candidates tells that a character starting at j takes two bytes and
// carry that position 0 is the second byte of a character started before. Value:
// bit j set when a character starts at j; bit 8 set when position 8 is the second
// byte of a character started at 7.
constexpr std::array<uint16_t, 512> make_start_table() {
  std::array<uint16_t, 512> table{};
  for (unsigned carry = 0; carry < 2; ++carry) {
    for (unsigned candidates = 0; candidates < 256; ++candidates) {
      unsigned starts = 0, j = carry;
      while (j < 8) {
        starts |= 1u << j;
        j += 1 + ((candidates >> j) & 1);
      }
      table[carry << 8 | candidates] = static_cast<uint16_t>(starts | (j > 8 ? 0x100 : 0));
    }
  }
  return table;
}
constexpr std::array<uint16_t, 512> kStartTable = make_start_table();

// The characters that start in `limit` bytes from p[offset] on, within the 17
// readable bytes at p (offset + limit <= 16); when `carry` is 1, p[offset] is the
// second byte of a pair that started before it.
struct Block {
  alignas(16) uint16_t index[2 * kBlock];  // kDecodeUnits index of each position
  unsigned starts;                         // bit j: a character starts at offset + j
  unsigned carry_out;  // 1 when the last character takes the byte after the limit
};

inline void scan_block(const unsigned char* p, size_t offset, unsigned carry, size_t limit,
                       Block& block) noexcept {
  for (size_t j = kBlock; j < 2 * kBlock; ++j) block.index[j] = 0;
  const unsigned pairs = block_indexes(p, block.index) >> offset;
  const unsigned low = kStartTable[carry << 8 | (pairs & 0xFF)];
  const unsigned high = kStartTable[(low & 0x100) | (pairs >> 8 & 0xFF)];
  unsigned starts = (low & 0xFF) | (high & 0xFF) << 8;
  if (limit < kBlock) {
    starts &= (1u << limit) - 1;
    block.carry_out = (pairs & starts) >> (limit - 1) & 1;
  } else {
    block.carry_out = high >> 8;
  }
  block.starts = starts;
}

// Number of characters in a scanned block.
inline size_t block_units(const Block& block) noexcept {
  unsigned x = block.starts;
  x = x - ((x >> 1) & 0x5555);
  x = (x & 0x3333) + ((x >> 2) & 0x3333);
  x = (x + (x >> 4)) & 0x0F0F;
  return (x + (x >> 8)) & 0x1F;
}

// Stores the units of a scanned block at out and returns their number. Every
// position is decoded and stored, and the output moves on only where a character
// starts, so that there is no data-dependent branch; hence out[units] may be
// overwritten too (every store is at the current output position).
inline size_t emit_block(const Block& block, size_t offset, WCHAR* out) noexcept {
  WCHAR* w = out;
  for (unsigned j = 0; j < kBlock; ++j) {
    *w = static_cast<WCHAR>(kDecodeUnits[block.index[offset + j]]);
    w += (block.starts >> j) & 1;
  }
  return static_cast<size_t>(w - out);
}

// Decodes the characters that start in text[0, length) into out while their
// units fit in `room`. `readable` (length or more) bytes of text may be read: a
// lead byte at length - 1 takes the byte at length as its second when that is
// readable and not NUL. Returns the units written; *consumed gets the bytes they
// came from (less than `length` when the room ran out, length + 1 when the last
// pair took the byte at length). The unit after the result, when within room,
// may have been set to 0.
size_t decode_bounded(const unsigned char* text, size_t length, size_t readable,
                      WCHAR* __restrict out, size_t room, size_t* consumed) noexcept {
  size_t i = 0, n = 0, scratch_end = 0;
  // Whole blocks in place, every block 16 bytes on from the last, so that only the
  // carry (a pair across the border) passes from one block to the next; a block
  // of ASCII that begins with a character is just widened.
  unsigned carry = 0;
  while (length - i >= kBlock && readable - i > kBlock && room - n >= kBlock) {
    if ((non_ascii_bytes(text + i) | carry) == 0) {
      widen_block(text + i, out + n);
      n += kBlock;
    } else {
      Block block;
      scan_block(text + i, 0, carry, kBlock, block);
      n += emit_block(block, 0, out + n);
      carry = block.carry_out;
      scratch_end = n + 1;
    }
    i += kBlock;
  }
  i += carry;
  // The last bytes of the text: from the block that ends with the last readable
  // byte when that block holds them all, else from a copy padded with NULs;
  // stored in place when the units fit with one to spare (the store after the
  // last), else through a scratch block when they fit exactly.
  while (i < length) {
    const size_t limit = length - i < kBlock ? length - i : kBlock;
    unsigned char padded[kBlock + 1] = {};
    const unsigned char* p = padded;
    size_t offset = 0;
    if (readable > length && readable > kBlock && i + kBlock + 1 >= readable) {
      p = text + readable - (kBlock + 1);
      offset = i - (readable - (kBlock + 1));
    } else {
      const size_t available = readable - i < limit + 1 ? readable - i : limit + 1;
      for (size_t k = 0; k < available; ++k) padded[k] = text[i + k];
    }
    Block block;
    scan_block(p, offset, 0, limit, block);
    const size_t units = block_units(block);
    if (units < room - n) {
      emit_block(block, offset, out + n);
      scratch_end = n + units + 1;
    } else if (units == room - n) {
      WCHAR scratch[kBlock + 1];
      emit_block(block, offset, scratch);
      copy_small(out + n, scratch, units * sizeof(WCHAR));
    } else {
      break;
    }
    i += limit + block.carry_out;
    n += units;
  }
  // Out of room: as many characters as fit, one by one.
  while (i < length && n < room) {
    const unsigned next = i + 1 < readable ? text[i + 1] : 0;
    out[n++] = static_cast<WCHAR>(kDecodeUnits[char_index(text + i, next)]);
    i += kDecodeLeadRow[text[i]] != 0 && next != 0 ? 2 : 1;
  }
  // A block decoded in place may leave a scratch unit just after the result.
  if (scratch_end > n && n < room) out[n] = 0;
  *consumed = i;
  return n;
}

// Encodes `count` units into out, which has room for 2 * count bytes, and returns
// the bytes written. Each unit stores both bytes of its form and the output moves
// on by the form's size, without a branch; after a one-byte form the second byte
// is overwritten by what follows (or left after the result).
inline size_t encode_units(const WCHAR* text, size_t count, unsigned char* out) noexcept {
  size_t n = 0;
  for (size_t k = 0; k < count; ++k) {
    const unsigned form = encoded_form(text[k]);
    out[n] = static_cast<unsigned char>(form);
    out[n + 1] = static_cast<unsigned char>(form >> 8);
    n += 1 + ((form + 0xFF00) >> 16);  // 2 for a form above 0xFF
  }
  return n;
}

// Encodes the units of text[0, length) into out while their bytes fit in `room`.
// Returns the bytes written; *consumed gets the units they came from. The byte
// after the result, when within room, may have been set to 0.
size_t encode_bounded(const WCHAR* text, size_t length, unsigned char* __restrict out,
                      size_t room, size_t* consumed) noexcept {
  size_t i = 0, n = 0, scratch_end = 0;
  while (i < length) {
    if (length - i >= kBlock && room - n >= 2 * kBlock) {
      // A whole block in place; a block of ASCII is just narrowed.
      if (narrow_ascii_block(text + i, out + n)) {
        n += kBlock;
      } else {
        n += encode_units(text + i, kBlock, out + n);
        scratch_end = n + 1;
      }
      i += kBlock;
    } else {
      // The last units of the text, or the last bytes of room: into a scratch
      // block, copied out when it fits.
      const size_t count = length - i < kBlock ? length - i : kBlock;
      unsigned char block[2 * kBlock];
      const size_t bytes = encode_units(text + i, count, block);
      if (bytes > room - n) break;
      copy_small(out + n, block, bytes);
      i += count;
      n += bytes;
    }
  }
  // Out of room: as many units as fit, one by one.
  for (; i < length; ++i) {
    const unsigned form = encoded_form(text[i]);
    const size_t size = form > 0xFF ? 2 : 1;
    if (room - n < size) break;
    out[n] = static_cast<unsigned char>(form);
    if (size == 2) out[n + 1] = static_cast<unsigned char>(form >> 8);
    n += size;
  }
  // A stray second byte lies only inside room; when the result fills room there
  // is none, and out[room] is not ours.
  if (scratch_end > n && n < room) out[n] = 0;
  *consumed = i;
  return n;
}

// Length of a terminated UTF-16 text, or `limit` when it has no terminator among
// its first `limit` units.
#if defined(__SSE2__)
// Aligned 16-byte blocks, from the one that holds the start of the text: an
// aligned block never reaches into another page, so reading all of the blocks
// that hold the text's first unit and its terminator is safe (the C library's
// strlen does the same); nothing outside the text is used. The address sanitizer
// would take those reads for overflows.
__attribute__((no_sanitize_address)) size_t utf16_length(const WCHAR* text, size_t limit) noexcept {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  if (address % 2 != 0) {  // a misaligned text, unit by unit
    size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
  }
  const size_t skip = address % 16;  // bytes of the first block before the text
  const unsigned char* block = reinterpret_cast<const unsigned char*>(address - skip);
  const __m128i zero = _mm_setzero_si128();
  unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero))) >> skip;
  size_t scanned = 0;  // bytes of the text before the current block's rest
  for (;;) {
    if (nul != 0) {
      const size_t at = (scanned + static_cast<size_t>(__builtin_ctz(nul))) / 2;
      return at < limit ? at : limit;
    }
    scanned += 16 - (scanned == 0 ? skip : 0);
    if (scanned / 2 >= limit) return limit;
    block += 16;
    nul = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
  }
}

// Narrows whole 32-byte aligned blocks of 16 units while they hold ASCII only and
// no terminator, and `room` has space for them; returns the units done. `text`
// must be 32-byte aligned. A block that holds the terminator is read whole, which
// is safe for the reason given above.
__attribute__((no_sanitize_address)) size_t narrow_ascii_run(const WCHAR* text, unsigned char* out,
                                                             size_t room) noexcept {
  const __m128i above = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; room - i >= kBlock; i += kBlock) {
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i other = _mm_or_si128(_mm_and_si128(_mm_or_si128(lo, hi), above),
                                       _mm_or_si128(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(other, zero)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}
#else
size_t utf16_length(const WCHAR* text, size_t limit) noexcept {
  size_t length = 0;
  while (length < limit && text[length]) ++length;
  return length;
}

size_t narrow_ascii_run(const WCHAR*, unsigned char*, size_t) noexcept { return 0; }
#endif

}  // namespace

size_t sjis_decode(const char* text, size_t length, WCHAR* out) noexcept {
  size_t consumed;
  return decode_bounded(reinterpret_cast<const unsigned char*>(text), length, length, out,
                        length, &consumed);
}

size_t sjis_encode(const WCHAR* text, size_t length, char* out) noexcept {
  size_t consumed;
  return encode_bounded(text, length, reinterpret_cast<unsigned char*>(out), 2 * length,
                        &consumed);
}

size_t sjis_decoded_length(const char* text, size_t length) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  for (size_t i = 0; i < length; ++units) {
    const bool pair = kDecodeLeadRow[p[i]] != 0 && i + 1 < length && p[i + 1] != 0;
    i += pair ? 2 : 1;
  }
  return units;
}

size_t sjis_encoded_length(const WCHAR* text, size_t length) noexcept {
  size_t bytes = 0;
  for (size_t i = 0; i < length; ++i) bytes += encoded_form(text[i]) > 0xFF ? 2 : 1;
  return bytes;
}

// The terminated conversions find the end of the text one chunk at a time and
// convert each chunk while it is still in the first-level cache.
constexpr size_t kChunk = 4096;

int sjis_to_utf16(const char* text, WCHAR* buffer, int capacity) noexcept {
  if (capacity < 1) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // The terminator's unit is room as well: a block may use it for scratch.
  const size_t room = static_cast<size_t>(capacity);
  size_t pos = 0, units = 0;
  for (;;) {
    const void* nul = std::memchr(p + pos, 0, kChunk);
    const size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - (p + pos)) : kChunk;
    size_t consumed;
    // The byte after the chunk is text or the terminator, so it may be read.
    units += decode_bounded(p + pos, length, length + 1, buffer + units, room - units, &consumed);
    if (consumed < length) {
      std::memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(WCHAR));
      return 0;
    }
    pos += consumed;
    if (nul != nullptr) break;
  }
  if (units == room) {  // no unit left for the terminator
    std::memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(WCHAR));
    return 0;
  }
  buffer[units] = 0;
  return static_cast<int>(units + 1);
}

int utf16_to_sjis(const WCHAR* text, char* buffer, int capacity) noexcept {
  if (capacity < 1) return 0;
  unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
  const size_t room = static_cast<size_t>(capacity) - 1;
  // Chunks after the first start at 32-byte boundaries, so that each can begin
  // with a run of ASCII that is found and narrowed in one pass.
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  size_t pos = 0, bytes = 0;
  size_t limit = address % 2 == 0 ? kChunk - address % 32 / 2 : kChunk;
  for (;;) {
    if ((address + 2 * pos) % 32 == 0) {
      const size_t run = narrow_ascii_run(text + pos, out + bytes, room - bytes);
      pos += run;
      bytes += run;
    }
    const size_t length = utf16_length(text + pos, limit);
    size_t consumed;
    bytes += encode_bounded(text + pos, length, out + bytes, room - bytes, &consumed);
    if (consumed < length) {
      std::memset(buffer, 0, bytes + 1);
      return 0;
    }
    pos += consumed;
    if (length < limit) break;
    limit = kChunk;
  }
  out[bytes] = 0;
  return static_cast<int>(bytes + 1);
}

}  // namespace qz
