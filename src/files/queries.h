// File-system queries that other parts of the library build on (the journal):
// the functions behind QZ_CheckDirectoryA / W and QZ_CreateDirectoryA / W, for
// narrow (Shift-JIS) and wide paths.
#pragma once

#include "qzutil.h"

namespace qz {

// 1 when path names a folder that can be entered, else 0; the current
// directory is never changed.
template <class C>
int check_directory(const C* path) noexcept;

// Creates every missing level of the folder path (cut at backslashes and
// slashes); 1 when the last level was created, else 0.
template <class C>
int create_directory_tree(const C* path) noexcept;

}  // namespace qz
