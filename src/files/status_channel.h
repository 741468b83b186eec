// Pieces shared by the status-channel functions (status_file.cpp,
// status_wait.cpp): the record's file handle and the path in UTF-16.
#pragma once

#include "platform/file_system.h"
#include "qzutil.h"

namespace qz {

// Capacity of the status path and of its folder, terminator included.
constexpr int kStatusPathCapacity = 260;

inline os::FileHandle status_handle(const QZ_STATUSFILE* status) noexcept {
  return reinterpret_cast<os::FileHandle>(status->file);
}

// Converts a Shift-JIS path of fewer than kStatusPathCapacity bytes into
// wide[kStatusPathCapacity] (each byte gives at most one unit, so it always
// fits); false for a text that does not.
bool status_path_to_wide(const char* path, WCHAR* wide) noexcept;

}  // namespace qz
