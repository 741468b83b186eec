#include "frame/cp932.h"

#include <cstdint>
#include <cstring>

#include "frame/cp932_blocks.h"
#include "frame/cp932_kernels.h"

namespace qz {
namespace {

using namespace cp932_blocks;

// Decodes the characters that start in text[0, length) into out while their
// units fit in `room`. `follow` is the byte after the text, 0 when there is none
// (it is never read from memory): a lead byte at length - 1 takes it as its second
// byte when it is not 0. Returns the units written; *consumed gets the bytes they
// came from (less than `length` when the room ran out, length + 1 when the last
// pair took `follow`). The unit after the result, when within room, may have been
// set to 0.
size_t decode_bounded(const unsigned char* text, size_t length, unsigned follow,
                      WCHAR* __restrict out, size_t room, size_t* consumed) noexcept {
  size_t i = 0, n = 0, scratch_end = 0;
  // Whole blocks in place while the byte after the block is text, every block 16
  // bytes on from the last, so that only the carry (a pair across the border)
  // passes from one block to the next; a block of ASCII that begins with a
  // character is just widened.
  unsigned carry = 0;
  while (length - i > kBlock && room - n >= kBlock) {
    if ((non_ascii_bytes(text + i) | carry) == 0) {
      widen_block(text + i, out + n);
      n += kBlock;
    } else {
      alignas(16) uint16_t index[kBlock];
      const unsigned pairs = block_indexes(bytes_in_text(text + i), index);
      const unsigned starts = block_starts(pairs, carry);
      n += emit_block(index, starts, out + n);
      carry = (starts & pairs) >> (kBlock - 1);
      scratch_end = n + 1;
    }
    i += kBlock;
  }
  i += carry;
  // The rest: the block that ends with the last byte of the text, from the first
  // byte not yet decoded on (a text shorter than a block is first copied to the
  // end of one). Then, if the room ran out before, blocks in place as above while
  // whole ones fit.
  while (i < length) {
    alignas(16) uint16_t index[kBlock];
    size_t offset = 0;  // positions of the block before text[i]
    unsigned pairs;
    if (length - i > kBlock) {
      pairs = block_indexes(bytes_in_text(text + i), index);
    } else {
      offset = kBlock - (length - i);
      BlockBytes block;
      if (length >= kBlock) {
        block = bytes_at_end(text + length - kBlock, follow);
      } else {
        unsigned char padded[kBlock] = {};
        copy_small(padded + offset, text + i, length - i);
        block = bytes_at_end(padded, follow);
      }
      if ((non_ascii_bytes(block) >> offset) == 0 && length - i <= room - n) {
        widen_small(text + i, length - i, out + n);
        n += length - i;
        i = length;
        break;
      }
      pairs = block_indexes(block, index);
    }
    const unsigned starts = (block_starts(pairs >> offset, 0) << offset) & 0xFFFF;
    const size_t units = count_starts(starts);
    if (units < room - n) {
      emit_block(index, starts, out + n);
      scratch_end = n + units + 1;
    } else if (units == room - n) {
      WCHAR scratch[kBlock + 1];
      emit_block(index, starts, scratch);
      copy_small(out + n, scratch, units * sizeof(WCHAR));
    } else {
      break;
    }
    n += units;
    i += kBlock - offset + ((starts & pairs) >> (kBlock - 1));
  }
  // Out of room: as many characters as fit, one by one.
  while (i < length && n < room) {
    const unsigned next = i + 1 < length ? text[i + 1] : follow;
    out[n++] = static_cast<WCHAR>(kDecodeUnits[char_index(text[i], next)]);
    i += kDecodeLeadRow[text[i]] != 0 && next != 0 ? 2 : 1;
  }
  // A block decoded in place may leave a scratch unit just after the result.
  if (scratch_end > n && n < room) out[n] = 0;
  *consumed = i;
  return n;
}

// Stores both bytes of the form of `unit` at out and returns the form's size. The
// second byte of a one-byte form is 0: it is overwritten by what follows, or left
// as a zero after the result.
inline size_t encode_unit(unsigned unit, unsigned char* out) noexcept {
  const unsigned form = encoded_form(unit);
  out[0] = static_cast<unsigned char>(form);
  out[1] = static_cast<unsigned char>(form >> 8);
  return 1 + ((form + 0xFF00) >> 16);  // 2 for a form above 0xFF
}

// Encodes `count` units into out, which has room for 2 * count bytes, and returns
// the bytes written, without a data-dependent branch.
inline size_t encode_units(const WCHAR* text, size_t count, unsigned char* out) noexcept {
  size_t n = 0;
  for (size_t k = 0; k < count; ++k) n += encode_unit(text[k], out + n);
  return n;
}

// Encodes the units of text[0, length) into out while their bytes fit in `room`.
// Returns the bytes written; *consumed gets the units they came from. The byte
// after the result, when within room, may have been set to 0.
size_t encode_bounded(const WCHAR* text, size_t length, unsigned char* __restrict out,
                      size_t room, size_t* consumed) noexcept {
  size_t i = 0, n = 0;
  // Whole blocks in place; a block of ASCII is just narrowed (a block that is
  // not has its 16 bytes overwritten by the at least 16 of its forms).
  for (; length - i >= kBlock && room - n >= 2 * kBlock; i += kBlock) {
    n += narrow_ascii_block(text + i, out + n) ? kBlock : encode_units(text + i, kBlock, out + n);
  }
  // The rest unit by unit, in place while both bytes of a store fit in room; the
  // last byte of room can only take a one-byte form.
  for (; i < length && room - n >= 2; ++i) n += encode_unit(text[i], out + n);
  if (i < length && room - n == 1 && encoded_form(text[i]) <= 0xFF) {
    out[n++] = static_cast<unsigned char>(encoded_form(text[i++]));
  }
  *consumed = i;
  return n;
}

// Number of units before the terminator among text[0, max), or max.
//
// This is the one function of the converter that reads past a terminator: it
// reads the text in aligned 64-byte groups, and the group that holds the
// terminator may go on after it. An aligned group never crosses a page, so
// such a read cannot fault; AddressSanitizer would still report the bytes
// after the terminator, so this function alone is not instrumented (the tests
// place texts at the very end of a readable page instead).
#if defined(__SSE2__)
__attribute__((no_sanitize_address)) size_t units_before_terminator(const WCHAR* text, size_t max) noexcept {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  if (address & 1) {  // units that straddle the groups: one by one
    size_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
  }
  const unsigned char* group = reinterpret_cast<const unsigned char*>(address & ~uintptr_t(63));
  unsigned skip = static_cast<unsigned>(address & 63);  // bytes of the first group before the text
  size_t scanned = 0;                                   // units of the text in the groups read
  const __m128i zero = _mm_setzero_si128();
  for (;;) {
    const __m128i* in = reinterpret_cast<const __m128i*>(group);
    const __m128i z0 = _mm_cmpeq_epi16(_mm_load_si128(in), zero), z1 = _mm_cmpeq_epi16(_mm_load_si128(in + 1), zero);
    const __m128i z2 = _mm_cmpeq_epi16(_mm_load_si128(in + 2), zero), z3 = _mm_cmpeq_epi16(_mm_load_si128(in + 3), zero);
    uint64_t zeros = 0;  // two bits per unit that is 0
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(z0, z1), _mm_or_si128(z2, z3))) != 0) {
      zeros = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(z0))) |
              static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(z1))) << 16 |
              static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(z2))) << 32 |
              static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(z3))) << 48;
      zeros >>= skip;
    }
    if (zeros != 0) {
      const size_t n = scanned + static_cast<size_t>(__builtin_ctzll(zeros)) / 2;
      return n < max ? n : max;
    }
    scanned += (64 - skip) / 2;
    if (scanned >= max) return max;
    skip = 0;
    group += 64;
  }
}
#else
size_t units_before_terminator(const WCHAR* text, size_t max) noexcept {
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}
#endif

}  // namespace

size_t cp932_kernels::decode_in_blocks(const unsigned char* text, size_t length, WCHAR* out, size_t room,
                                       size_t* consumed) noexcept {
  return decode_bounded(text, length, 0, out, room, consumed);
}

size_t sjis_decode(const char* text, size_t length, WCHAR* out) noexcept {
  size_t consumed;
  return decode_bounded(reinterpret_cast<const unsigned char*>(text), length, 0, out, length,
                        &consumed);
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

// The terminated conversions find the end of the text one chunk at a time (the
// narrow one with the C library's strnlen, the wide one with the scan above) and
// convert each chunk, its length known, while it is still in the first-level
// cache.
constexpr size_t kChunk = 4096;

int sjis_to_utf16(const char* text, WCHAR* buffer, int capacity) noexcept {
  if (capacity < 1) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // The terminator's unit is room as well: a block may use it for scratch.
  const size_t room = static_cast<size_t>(capacity);
  size_t pos = 0, units = 0;
  for (;;) {
    const size_t length = strnlen(text + pos, kChunk);
    // After a whole chunk there is a byte of text or the terminator.
    const unsigned follow = length == kChunk ? p[pos + kChunk] : 0;
    // A run of ASCII at the start of the chunk by the widest block loop, the
    // rest by the blocks here.
    const size_t ascii = cp932_kernels::active_kernels().widen_ascii(p + pos, length, buffer + units, room - units);
    units += ascii;
    size_t consumed;
    units += decode_bounded(p + pos + ascii, length - ascii, follow, buffer + units, room - units, &consumed);
    consumed += ascii;
    if (consumed < length) {
      std::memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(WCHAR));
      return 0;
    }
    pos += consumed;
    if (length < kChunk) break;
  }
  if (units == room) {  // no unit left for the terminator
    std::memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(WCHAR));
    return 0;
  }
  buffer[units] = 0;
  return static_cast<int>(units + 1);
}

// Chunk after chunk through the length-based conversion, each chunk but the
// last with more input to come, so that a surrogate pair across a border waits
// for the next chunk. The room leaves out the terminator's byte. A chunk not
// converted whole, other than by the high surrogate that waits, means that the
// room ran out; the conversion may have written a little past its result
// (within the room), which is zeroed again with the result.
int utf16_to_sjis(const WCHAR* text, char* buffer, int capacity) noexcept {
  if (capacity < 1) return 0;
  constexpr size_t kScratch = 64;
  const size_t room = static_cast<size_t>(capacity) - 1;
  size_t pos = 0, bytes = 0;
  for (;;) {
    const size_t length = units_before_terminator(text + pos, kChunk);
    const bool last = length < kChunk;
    const Cp932Result r =
        convert_utf16_to_sjis(text + pos, length, buffer + bytes, room - bytes, OnProblem::kReplace, last);
    bytes += r.written;
    const size_t left = length - r.read;
    const unsigned final_unit = length ? static_cast<uint16_t>(text[pos + length - 1]) : 0;
    const bool waits = !last && left == 1 && final_unit >= 0xD800 && final_unit <= 0xDBFF;
    if (left != 0 && !waits) {
      std::memset(buffer, 0, bytes + kScratch < room ? bytes + kScratch : room);
      return 0;
    }
    pos += r.read;
    if (last) break;
  }
  buffer[bytes] = 0;
  return static_cast<int>(bytes + 1);
}

}  // namespace qz
