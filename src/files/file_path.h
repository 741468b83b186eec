// Paths of the file functions as the UTF-16 texts the platform layer takes.
#pragma once

#include "frame/cp932.h"
#include "qzutil.h"
#include "runtime/bounded.h"
#include "runtime/limits.h"

namespace qz {

// Copies a path, converted from Shift-JIS for narrow texts, into `wide`. False
// for a null path and for one of 260 characters (bytes in narrow) or more.
inline bool wide_path(const WCHAR* path, WCHAR (&wide)[kMaxPath]) noexcept {
  return path != nullptr && copy_text(wide, kMaxPath, path);
}

inline bool wide_path(const char* path, WCHAR (&wide)[kMaxPath]) noexcept {
  if (path == nullptr) return false;
  char narrow[kMaxPath];
  if (!copy_text(narrow, kMaxPath, path)) return false;
  return sjis_to_utf16(narrow, wide, kMaxPath) > 0;
}

}  // namespace qz
