// Command lines as string lists of their arguments, program first, split with
// the Windows rules (runtime/command_line.h). The empty command line gives the
// program's own path as its one argument, as the Windows splitter does.
#pragma once

#include "frame/strlist.h"

namespace qz {

// Fills list with every argument of cmdline (null: the empty text). Returns
// true when filled; false, with list empty and nothing left allocated, when an
// allocation fails or the program's path cannot be had.
bool argument_list(const WCHAR* cmdline, QZ_STRLISTW* list) noexcept;

// The same through UTF-16: cmdline must convert to fewer than kMaxPath units
// and each argument back to fewer than kMaxPath bytes, else the call fails.
bool argument_list(const char* cmdline, QZ_STRLISTA* list) noexcept;

}  // namespace qz
