// The AVX2 block loops: 32 bytes or units at a time. Only run where the
// processor has AVX2 (cp932_kernels.cpp checks); everything defined in this
// file is compiled for it, and nothing of it is shared with other files. On
// MinGW-w64 the build assembles this file with unaligned vector moves only,
// since that compiler does not keep the stack aligned for spilled 32-byte
// registers (GCC bug 54412).
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <climits>
#include <type_traits>
#include <utility>

#include "frame/cp932_blocks.h"
#include "frame/cp932_kernels.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

namespace qz {
namespace cp932_kernels {
namespace {

inline __m256i load32(const void* p) noexcept { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// 0xFF in the lanes whose byte lies in [low, high], 0 elsewhere.
inline __m256i in_range(__m256i bytes, unsigned char low, unsigned char high) noexcept {
  const __m256i offset = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(low)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(high - low))), offset);
}

// For 8 forms of two bytes each (first byte in the low half) and the bits of
// those that have two bytes: the shuffle that keeps the first byte of each and
// the second of those, in order (0x80 clears the bytes after them).
struct CompactTable {
  alignas(16) unsigned char shuffle[256][16];
};
constexpr CompactTable make_compact_table() {
  CompactTable t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      t.shuffle[mask][n++] = static_cast<unsigned char>(2 * k);
      if (mask >> k & 1) t.shuffle[mask][n++] = static_cast<unsigned char>(2 * k + 1);
    }
    while (n < 16) t.shuffle[mask][n++] = 0x80;
  }
  return t;
}
constexpr CompactTable kCompact = make_compact_table();

// The forms of in[K...] (the positions of one half), one 16-bit lane each.
template <size_t... K>
inline __m128i forms_of(const WCHAR* in, const uint16_t* forms, std::index_sequence<K...>) noexcept {
  __m128i v = _mm_setzero_si128();
  ((v = _mm_insert_epi16(v, forms[static_cast<uint16_t>(in[K])], K)), ...);
  return v;
}

// The forms of 16 units at out, two 16-byte stores; returns their size, or
// SIZE_MAX when one is '?'. The forms are looked up one by one and inserted
// into the vector (on the processors at hand faster than gathers, whose
// cost per element dominated here).
inline size_t encode_16(const WCHAR* in, const uint16_t* forms, unsigned char* out) noexcept {
  const __m256i packed = _mm256_set_m128i(forms_of(in + 8, forms, std::make_index_sequence<8>()),
                                          forms_of(in, forms, std::make_index_sequence<8>()));
  const __m256i question = _mm256_cmpeq_epi16(packed, _mm256_set1_epi16('?'));
  if (!_mm256_testz_si256(question, question)) return SIZE_MAX;
  // Two bytes where the high byte is not 0.
  const __m256i one_byte = _mm256_cmpeq_epi16(_mm256_and_si256(packed, _mm256_set1_epi16(static_cast<short>(0xFF00))),
                                               _mm256_setzero_si256());
  // One bit per form: the even bytes of the byte mask.
  const uint32_t byte_bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(one_byte));
  const unsigned low_mask = _pext_u32(byte_bits, 0x5555u), high_mask = _pext_u32(byte_bits >> 16, 0x5555u);
  const __m128i low = _mm_shuffle_epi8(_mm256_castsi256_si128(packed),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[low_mask])));
  const __m128i high = _mm_shuffle_epi8(_mm256_extracti128_si256(packed, 1),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[high_mask])));
  const size_t low_size = 8 + static_cast<size_t>(__builtin_popcount(low_mask));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + low_size), high);
  return low_size + 8 + static_cast<size_t>(__builtin_popcount(high_mask));
}

struct Avx2 {
  static constexpr size_t kBlock = 32;
  static constexpr bool kEncodesBlocks = true;

  static size_t encode_block(const WCHAR* in, const uint16_t* forms, unsigned char* out) noexcept {
    const size_t first = encode_16(in, forms, out);
    if (first == SIZE_MAX) return SIZE_MAX;
    const size_t second = encode_16(in + 16, forms, out + first);
    return second == SIZE_MAX ? SIZE_MAX : first + second;
  }
  using Half = cp932_blocks::sse2::Blocks;  // for what is left after the whole blocks

  static uint32_t non_ascii(const unsigned char* p) noexcept {
    return static_cast<uint32_t>(_mm256_movemask_epi8(load32(p)));
  }

  static uint32_t indexes(const unsigned char* p, uint16_t* index) noexcept {
    const __m256i bytes = load32(p), next = load32(p + 1);
    const __m256i low_leads = in_range(bytes, 0x81, 0x9F);
    const __m256i high_leads = in_range(bytes, 0xE0, 0xFC);
    const __m256i leads = _mm256_or_si256(low_leads, high_leads);
    // Rows 1-31 for 0x81-0x9F, 32-60 for 0xE0-0xFC; row 0 and the byte itself
    // for any other byte.
    const __m256i row = _mm256_or_si256(
        _mm256_and_si256(_mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80))), low_leads),
        _mm256_and_si256(_mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xC0))), high_leads));
    const __m256i column = _mm256_blendv_epi8(bytes, next, leads);
    // The unpacks work within 128-bit lanes: with the quarters in the order
    // 0, 2, 1, 3 they give positions 0-15 and 16-31 in order.
    const __m256i row_q = _mm256_permute4x64_epi64(row, 0xD8);
    const __m256i column_q = _mm256_permute4x64_epi64(column, 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_unpacklo_epi8(column_q, row_q));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 16), _mm256_unpackhi_epi8(column_q, row_q));
    const __m256i nul_next = _mm256_cmpeq_epi8(next, _mm256_setzero_si256());
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(nul_next, leads)));
  }

  static void widen(const unsigned char* p, WCHAR* out) noexcept {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_cvtepu8_epi16(high));
  }

  static bool narrow(const WCHAR* in, unsigned char* out) noexcept {
    const __m256i low = load32(in), high = load32(in + 16);
    // packus interleaves the lanes: quarters 0, 2, 1, 3 put them back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    const __m256i above = _mm256_and_si256(_mm256_or_si256(low, high), _mm256_set1_epi16(static_cast<short>(0xFF80)));
    return _mm256_testz_si256(above, above) != 0;
  }

  static bool any_replaced_unit(const WCHAR* out, size_t count) noexcept {
    uint64_t bits = 0;
    for (size_t half = 0; half < 2; ++half) {
      const __m256i u = load32(out + 16 * half);
      const __m256i replaced = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x30FB)),
                          _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0080))),
          _mm256_cmpeq_epi16(_mm256_and_si256(u, _mm256_set1_epi16(static_cast<short>(0xFFFC))),
                             _mm256_set1_epi16(static_cast<short>(0xF8F0))));
      bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(replaced))) << (32 * half);
    }
    return (bits & cp932_blocks::low_bits(2 * count)) != 0;
  }

  static bool any_default_byte(const unsigned char* out, size_t count) noexcept {
    const __m256i question = _mm256_set1_epi8('?');
    const uint64_t bits =
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(out), question)))) |
        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(out + 32), question))))
            << 32;
    return (bits & cp932_blocks::low_bits(count)) != 0;
  }
};

#include "frame/cp932_kernel_loops.inc"

}  // namespace

const Kernels& avx2_kernels() noexcept {
  static constexpr Kernels kernels = kernels_of<Avx2>();
  return kernels;
}

}  // namespace cp932_kernels
}  // namespace qz

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
