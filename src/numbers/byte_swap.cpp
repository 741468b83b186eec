// Byte-order swaps of 16- and 32-bit values.
#include "qzutil.h"

namespace qz {
namespace {

// The two bytes of a 16-bit value exchanged.
constexpr WORD swap_bytes(WORD value) noexcept { return static_cast<WORD>(((value & 0xFFu) << 8) | (value >> 8)); }

}  // namespace
}  // namespace qz

extern "C" {

QZ_API WORD QZ_XChgWord(WORD value) { return qz::swap_bytes(value); }

// Each half swapped as QZ_XChgWord does (both use swap_bytes), and the halves
// exchanged.
QZ_API DWORD QZ_XChgDWord(DWORD value) {
  const DWORD high = qz::swap_bytes(static_cast<WORD>(value & 0xFFFFu));
  const DWORD low = qz::swap_bytes(static_cast<WORD>(value >> 16));
  return (high << 16) | low;
}

}  // extern "C"
