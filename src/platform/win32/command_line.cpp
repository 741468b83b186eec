// The process command line and the program's path from the system.
#include "platform/command_line.h"

#include "frame/allocator.h"
#include "frame/text.h"
#include "platform/win32/internal.h"
#include "runtime/limits.h"

namespace qz::os {

WCHAR* command_line() noexcept {
  const WCHAR* line = GetCommandLineW();
  if (line == nullptr) return nullptr;
  const size_t length = text_length(line);
  WCHAR* copy = allocate_array<WCHAR>(length + 1);
  if (copy == nullptr) return nullptr;
  for (size_t i = 0; i <= length; ++i) copy[i] = line[i];
  return copy;
}

WCHAR* executable_path() noexcept {
  // GetModuleFileNameW fills the whole buffer when the path is cut; grow until
  // the path and its terminator fit.
  for (DWORD capacity = kMaxPath; capacity <= 32768 * 2; capacity *= 2) {
    WCHAR* path = allocate_array<WCHAR>(capacity);
    if (path == nullptr) return nullptr;
    const DWORD length = GetModuleFileNameW(nullptr, path, capacity);
    if (length > 0 && length < capacity) return path;
    release(path);
    if (length == 0) return nullptr;
  }
  return nullptr;
}

}  // namespace qz::os
