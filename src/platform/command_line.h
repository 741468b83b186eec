// The process's command line and the program's own path, as UTF-16 texts in
// blocks of the library's allocator (released with qz::release).
#pragma once

#include "qzutil.h"

namespace qz::os {

// The command line of the process. Windows: the one the process was started
// with. Linux: rebuilt from the process's arguments (UTF-8, converted to
// UTF-16), each quoted with the Windows rules so that splitting the line gives
// back exactly those arguments. Null when it cannot be had.
WCHAR* command_line() noexcept;

// The full path of the program's executable file; null when it cannot be had.
WCHAR* executable_path() noexcept;

}  // namespace qz::os
