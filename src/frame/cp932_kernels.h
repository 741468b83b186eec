// The block loops of the length-based conversions, in one form per instruction
// set: portable code, SSE2 (the x86-64 baseline) and AVX2. Every form is built
// in every build; the conversions take the widest that the processor has,
// chosen once, on first use (the module's entry routine does nothing else).
//
// Each loop converts from in[*at] (a character start) while its fast path
// holds and returns the new output position; it advances *at to where it
// stopped. It stops before a block that holds a character it cannot take (a
// replacement, a form that is not exact, malformed input), near the end of the
// input or of the room, and leaves the rest to the character-by-character
// code. Output past the returned position, within `capacity`, may have been
// written. All forms stop at the same place with the same output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/cp932.h"
#include "qzutil.h"

namespace qz {
namespace cp932_kernels {

// Decoding entries (per index of the code page's decoding table): the unit,
// or its UTF-8 bytes (first lowest) with their number in bits 24-25; bit 31
// marks a character that is a replacement.
constexpr uint32_t kReplaced = 1u << 31;

// The encoding loops' table: the forms of cp932_tables.h, except that every
// unit without an exact form (best fit, no form, surrogates) has the default
// byte '?', so that a '?' in their output (a trail byte never is one) tells
// them to leave the character to the careful code.
struct EncodeTables {
  const uint16_t* forms;  // per unit, then two entries more, so that 4 bytes may be read at any unit
};

inline unsigned exact_form(const EncodeTables& t, unsigned u) noexcept { return t.forms[u]; }

struct Kernels {
  size_t (*decode_to_utf16)(const unsigned char* in, size_t length, size_t* at, WCHAR* out, size_t o,
                            size_t capacity, const uint32_t* entries) noexcept;
  size_t (*decode_to_utf8)(const unsigned char* in, size_t length, size_t* at, unsigned char* out, size_t o,
                           size_t capacity, const uint32_t* entries) noexcept;
  size_t (*encode_utf16)(const WCHAR* in, size_t length, size_t* at, unsigned char* out, size_t o,
                         size_t capacity, const EncodeTables& tables) noexcept;
  size_t (*encode_utf8)(const unsigned char* in, size_t length, size_t* at, unsigned char* out, size_t o,
                        size_t capacity, const EncodeTables& tables) noexcept;
  // Widens the whole blocks of ASCII at the start of in[0, length) into out
  // (room for `capacity` units) and returns their length: a multiple of the
  // block size, the rest left from the first block with a byte above 0x7F.
  size_t (*widen_ascii)(const unsigned char* in, size_t length, WCHAR* out, size_t capacity) noexcept;
};

enum class Path { kPortable, kSse2, kAvx2 };

// The loops of one path; only for a path that path_supported() accepts.
const Kernels& kernels_for(Path path) noexcept;
bool path_supported(Path path) noexcept;

// The widest supported path's loops, chosen on the first call.
const Kernels& active_kernels() noexcept;

// The loops of each path, one kernel source each.
const Kernels& portable_kernels() noexcept;
const Kernels& sse2_kernels() noexcept;
const Kernels& avx2_kernels() noexcept;

// The block code of the terminated conversions (cp932.cpp), for the last bytes
// of a length-based decoding: decodes text[0, length) into out while the units
// fit in `room`, a lead byte at the end alone, the unit after the result
// (within room) perhaps set to 0. Returns the units; *consumed gets the bytes.
size_t decode_in_blocks(const unsigned char* text, size_t length, WCHAR* out, size_t room,
                        size_t* consumed) noexcept;

// The length-based conversions of cp932.h through the loops of a given path
// (the conversions themselves use active_kernels()); for tests of every path.
Cp932Result convert_sjis_to_utf16(const Kernels& kernels, const char* in, size_t length, WCHAR* out,
                                  size_t capacity, OnProblem on_problem, bool at_end) noexcept;
Cp932Result convert_utf16_to_sjis(const Kernels& kernels, const WCHAR* in, size_t length, char* out,
                                  size_t capacity, OnProblem on_problem, bool at_end) noexcept;
Cp932Result convert_sjis_to_utf8(const Kernels& kernels, const char* in, size_t length, char* out,
                                 size_t capacity, OnProblem on_problem, bool at_end) noexcept;
Cp932Result convert_utf8_to_sjis(const Kernels& kernels, const char* in, size_t length, char* out,
                                 size_t capacity, OnProblem on_problem, bool at_end) noexcept;

}  // namespace cp932_kernels
}  // namespace qz
