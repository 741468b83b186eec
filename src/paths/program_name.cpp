// The file name and the folder of the program (argument 0) of a command line.
#include "paths/argument_list.h"
#include "paths/path_parts.h"

namespace qz {
namespace {

// Puts piece(argument 0) into buffer. Returns 1 when the argument list was
// built (whatever the piece), 0 with buffer empty when it was not or when
// cmdline is not shorter than capacity. The list is the one of QZ_CmdLineListA
// / W (both use argument_list), the pieces those of QZ_GetFileNameA / W and
// QZ_GetDirectoryNameA / W.
template <class C, class Piece>
int program_piece(const C* cmdline, C* buffer, int capacity, Piece piece) noexcept {
  cmdline = or_empty(cmdline);
  clear(buffer, capacity);
  if (capacity <= 0 || text_length(cmdline) >= static_cast<size_t>(capacity)) return 0;
  StrListOf<C> all{0, nullptr};
  if (!argument_list(cmdline, &all)) return 0;
  piece(all.items[0], buffer, capacity);
  delete_list<C>(&all);
  return 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_GetCommandA(const char* cmdline, char* buffer, int capacity) {
  return qz::program_piece(cmdline, buffer, capacity, qz::file_name<char>);
}
QZ_API int QZ_GetCommandW(const WCHAR* cmdline, WCHAR* buffer, int capacity) {
  return qz::program_piece(cmdline, buffer, capacity, qz::file_name<WCHAR>);
}

QZ_API int QZ_GetCommandDirectoryA(const char* cmdline, char* buffer, int capacity) {
  return qz::program_piece(cmdline, buffer, capacity, qz::directory_name<char>);
}
QZ_API int QZ_GetCommandDirectoryW(const WCHAR* cmdline, WCHAR* buffer, int capacity) {
  return qz::program_piece(cmdline, buffer, capacity, qz::directory_name<WCHAR>);
}

}  // extern "C"
