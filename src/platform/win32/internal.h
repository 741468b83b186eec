// Private to the Windows backend: what its files share, and the one place in
// the backend that includes <windows.h>, without the parts of it the library
// never uses and without its min and max macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/file_system.h"

namespace qz::os {

// The FsError for GetLastError() after a failed call (errors.cpp).
FsError error_from_last_error() noexcept;

inline void set_error(FsError* error, FsError value) noexcept {
  if (error) *error = value;
}

}  // namespace qz::os
