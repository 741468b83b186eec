#include "qzutil.h"

extern "C" {

QZ_API WORD QZ_XChgWord(WORD value) { return static_cast<WORD>(((value & 0xFFu) << 8) | (value >> 8)); }

// Each half swapped, and the halves exchanged.
QZ_API DWORD QZ_XChgDWord(DWORD value) {
  const DWORD high = QZ_XChgWord(static_cast<WORD>(value & 0xFFFFu));
  const DWORD low = QZ_XChgWord(static_cast<WORD>(value >> 16));
  return (high << 16) | low;
}

}  // extern "C"
