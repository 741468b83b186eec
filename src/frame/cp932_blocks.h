// Block primitives of the code page 932 converter: 16 bytes or units at a time,
// SSE2 where the target has it, plain code elsewhere. Shared by the terminated
// and the length-based conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/cp932_tables.h"
#include "qzutil.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {
namespace cp932_blocks {

using cp932::kDecodeLeadRow;
using cp932::kDecodeUnits;
using cp932::kEncodePage;
using cp932::kEncodePages;

// The fast paths work on blocks of 16 bytes or units: a block of ASCII is copied
// with a few vector instructions (ASCII is the same in both encodings), any other
// block is converted character by character without data-dependent branches.
inline constexpr size_t kBlock = 16;

// Low bits of a 64-bit mask for `count` (at most 64) positions.
inline uint64_t low_bits(size_t count) noexcept { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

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

// Index in kDecodeUnits of the character that starts with `byte`, `next` being
// the byte after it: the row of a lead byte with the next byte as column, else
// row 0 with the byte itself. A lead byte before a NUL thus finds the default unit.
inline unsigned char_index(unsigned byte, unsigned next) noexcept {
  const unsigned row = kDecodeLeadRow[byte];
  return row << 8 | (row != 0 ? next : byte);
}

// ---- block primitives: plain code, and SSE2 where the target has it ----
//
// A decoding block is 16 bytes of text together with, for each of them, the byte
// after it. Inside the text that is the next 16 bytes read as they stand; for the
// block that ends with the last byte of a text it is the block shifted by one,
// with the byte that follows the text (or 0 when there is none) put last, so that
// nothing after the text is read. Both sets have the same functions; the plain
// one is always compiled (the portable kernels use it), and the terminated
// conversions take SSE2 where the target has it.

#if defined(__SSE2__)
namespace sse2 {

inline __m128i load16(const void* p) noexcept {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

struct BlockBytes {
  __m128i bytes, next;
};

// Reads p[0] to p[16].
inline BlockBytes bytes_in_text(const unsigned char* p) noexcept { return {load16(p), load16(p + 1)}; }

// Reads p[0] to p[15]; `follow` stands for the byte after them.
inline BlockBytes bytes_at_end(const unsigned char* p, unsigned follow) noexcept {
  const __m128i bytes = load16(p);
  const __m128i last = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(follow)), 15);
  return {bytes, _mm_or_si128(_mm_srli_si128(bytes, 1), last)};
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
inline unsigned non_ascii_bytes(const BlockBytes& block) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(block.bytes));
}

// For the 16 characters that could start at the bytes of a block: index[j] gets
// char_index(byte j, the byte after it). Returns the bits j at which a character
// would take two bytes (a lead byte followed by anything but NUL).
inline unsigned block_indexes(const BlockBytes& block, uint16_t* index) noexcept {
  const __m128i bytes = block.bytes, next = block.next;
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

// Widens `size` (at most 16) ASCII bytes with two overlapping moves, reading and
// writing nothing outside them.
inline void widen_small(const unsigned char* p, size_t size, WCHAR* out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  if (size >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + size - 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(head, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size - 8), _mm_unpacklo_epi8(tail, zero));
  } else if (size >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + size - 4, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(head)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 4),
                     _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tail)), zero));
  } else {
    for (size_t k = 0; k < size; ++k) out[k] = p[k];
  }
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

// The block primitives in the form the length-based loops take them
// (cp932_kernel_loops.inc).
struct Blocks {
  static constexpr size_t kBlock = cp932_blocks::kBlock;
  static constexpr bool kEncodesBlocks = false;
  using Half = void;
  static uint32_t non_ascii(const unsigned char* p) noexcept { return non_ascii_bytes(p); }
  static uint32_t indexes(const unsigned char* p, uint16_t* index) noexcept {
    return block_indexes(bytes_in_text(p), index);
  }
  static void widen(const unsigned char* p, WCHAR* out) noexcept { widen_block(p, out); }
  static bool narrow(const WCHAR* in, unsigned char* out) noexcept { return narrow_ascii_block(in, out); }
  static bool any_replaced_unit(const WCHAR* out, size_t count) noexcept {
    uint64_t bits = 0;
    for (size_t half = 0; half < 2; ++half) {
      const __m128i u = load16(out + 8 * half);
      const __m128i replaced = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16(0x30FB)), _mm_cmpeq_epi16(u, _mm_set1_epi16(0x0080))),
          _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFFFC))),
                          _mm_set1_epi16(static_cast<short>(0xF8F0))));
      bits |= static_cast<uint64_t>(_mm_movemask_epi8(replaced)) << (16 * half);
    }
    return (bits & low_bits(2 * count)) != 0;
  }
  static bool any_default_byte(const unsigned char* out, size_t count) noexcept {
    const __m128i question = _mm_set1_epi8('?');
    const uint64_t bits = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(out), question))) |
                          static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(out + 16), question))) << 16;
    return (bits & low_bits(count)) != 0;
  }
};

}  // namespace sse2
#endif

namespace plain {

struct BlockBytes {
  unsigned char bytes[kBlock + 1];  // bytes[16] is the byte after the block
};

inline BlockBytes bytes_in_text(const unsigned char* p) noexcept {
  BlockBytes block;
  for (size_t j = 0; j <= kBlock; ++j) block.bytes[j] = p[j];
  return block;
}

inline BlockBytes bytes_at_end(const unsigned char* p, unsigned follow) noexcept {
  BlockBytes block;
  for (size_t j = 0; j < kBlock; ++j) block.bytes[j] = p[j];
  block.bytes[kBlock] = static_cast<unsigned char>(follow);
  return block;
}

inline unsigned non_ascii_bytes(const unsigned char* p) noexcept {
  unsigned bits = 0;
  for (unsigned j = 0; j < kBlock; ++j) bits |= static_cast<unsigned>(p[j] >> 7) << j;
  return bits;
}
inline unsigned non_ascii_bytes(const BlockBytes& block) noexcept { return non_ascii_bytes(block.bytes); }

inline unsigned block_indexes(const BlockBytes& block, uint16_t* index) noexcept {
  const unsigned char* p = block.bytes;
  unsigned pairs = 0;
  for (unsigned j = 0; j < kBlock; ++j) {
    index[j] = static_cast<uint16_t>(char_index(p[j], p[j + 1]));
    pairs |= static_cast<unsigned>(kDecodeLeadRow[p[j]] != 0 && p[j + 1] != 0) << j;
  }
  return pairs;
}

inline void widen_block(const unsigned char* p, WCHAR* out) noexcept {
  for (size_t j = 0; j < kBlock; ++j) out[j] = p[j];
}

inline void widen_small(const unsigned char* p, size_t size, WCHAR* out) noexcept {
  for (size_t k = 0; k < size; ++k) out[k] = p[k];
}

inline bool narrow_ascii_block(const WCHAR* in, unsigned char* out) noexcept {
  unsigned any = 0;
  for (size_t j = 0; j < kBlock; ++j) {
    any |= in[j];
    out[j] = static_cast<unsigned char>(in[j]);
  }
  return any < 0x80;
}

struct Blocks {
  static constexpr size_t kBlock = cp932_blocks::kBlock;
  static constexpr bool kEncodesBlocks = false;
  using Half = void;
  static uint32_t non_ascii(const unsigned char* p) noexcept { return non_ascii_bytes(p); }
  static uint32_t indexes(const unsigned char* p, uint16_t* index) noexcept {
    return block_indexes(bytes_in_text(p), index);
  }
  static void widen(const unsigned char* p, WCHAR* out) noexcept { widen_block(p, out); }
  static bool narrow(const WCHAR* in, unsigned char* out) noexcept { return narrow_ascii_block(in, out); }
  static bool any_replaced_unit(const WCHAR* out, size_t count) noexcept {
    for (size_t k = 0; k < count; ++k) {
      const unsigned u = static_cast<uint16_t>(out[k]);
      if (u == 0x30FB || u == 0x0080 || (u & 0xFFFC) == 0xF8F0) return true;
    }
    return false;
  }
  static bool any_default_byte(const unsigned char* out, size_t count) noexcept {
    for (size_t k = 0; k < count; ++k) {
      if (out[k] == '?') return true;
    }
    return false;
  }
};

}  // namespace plain

#if defined(__SSE2__)
using namespace sse2;
#else
using namespace plain;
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
inline constexpr std::array<uint16_t, 512> kStartTable = make_start_table();

// Bit j set when a character starts at position j of a block whose pair bits are
// `pairs`; when `carry` is 1, position 0 is the second byte of a pair started
// before the block, else a character starts there.
inline unsigned block_starts(unsigned pairs, unsigned carry) noexcept {
  const unsigned low = kStartTable[carry << 8 | (pairs & 0xFF)];
  const unsigned high = kStartTable[(low & 0x100) | (pairs >> 8 & 0xFF)];
  return (low & 0xFF) | (high & 0xFF) << 8;
}

// Number of characters in a block.
inline size_t count_starts(unsigned starts) noexcept {
  unsigned x = starts;
  x = x - ((x >> 1) & 0x5555);
  x = (x & 0x3333) + ((x >> 2) & 0x3333);
  x = (x + (x >> 4)) & 0x0F0F;
  return (x + (x >> 8)) & 0x1F;
}

// Stores the units of the characters that start in a block at out and returns
// their number. Every position is decoded and stored, and the output moves on only
// where a character starts, so that there is no data-dependent branch: positions
// before the first start are overwritten by it, and out[units] may be overwritten
// by the positions after the last (every store is at the current output position).
inline size_t emit_block(const uint16_t* index, unsigned starts, WCHAR* out) noexcept {
  WCHAR* w = out;
#pragma GCC unroll 16
  for (unsigned j = 0; j < kBlock; ++j) {
    *w = static_cast<WCHAR>(kDecodeUnits[index[j]]);
    w += (starts >> j) & 1;
  }
  return static_cast<size_t>(w - out);
}

}  // namespace cp932_blocks
}  // namespace qz
