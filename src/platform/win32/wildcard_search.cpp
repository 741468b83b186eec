// The wildcard search on Windows: FindFirstFileW applies the system's own
// matching rules, which the Linux backend reproduces.
#include "platform/file_system.h"
#include "platform/win32/internal.h"

namespace qz::os {

bool find_first_match(const WCHAR* pattern) noexcept {
  if (!pattern || !*pattern) return false;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace qz::os
