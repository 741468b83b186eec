// Argument lists of a command line and of the process itself.
#include "paths/argument_list.h"

#include <climits>

#include "frame/cp932.h"
#include "paths/path_text.h"
#include "platform/command_line.h"
#include "runtime/command_line.h"

namespace qz {

bool argument_list(const WCHAR* cmdline, QZ_STRLISTW* list) noexcept {
  list->count = 0;
  list->items = nullptr;
  if (is_empty(cmdline)) {
    WCHAR* program = os::executable_path();
    if (program == nullptr) return false;
    if (!begin_list<WCHAR>(list, 1)) {
      release(program);
      return false;
    }
    list->items[0] = program;  // a block of the library's allocator, as every entry
    return true;
  }
  const size_t count = count_arguments(cmdline);
  if (count > static_cast<size_t>(INT_MAX) || !begin_list<WCHAR>(list, static_cast<int>(count)))
    return false;
  CommandLineCursor cursor(cmdline);
  for (int i = 0; i < list->count; ++i) {
    WCHAR* entry = allocate_entry<WCHAR>(cursor.length() + 1);
    if (entry == nullptr) {
      abandon_list<WCHAR>(list);
      return false;
    }
    cursor.read(entry);
    list->items[i] = entry;
  }
  return true;
}

bool argument_list(const char* cmdline, QZ_STRLISTA* list) noexcept {
  list->count = 0;
  list->items = nullptr;
  WCHAR line[kMaxPath];
  if (sjis_to_utf16(or_empty(cmdline), line, kMaxPath) == 0) return false;
  QZ_STRLISTW wide{0, nullptr};
  if (!argument_list(line, &wide)) return false;
  bool made = begin_list<char>(list, wide.count);
  for (int i = 0; made && i < wide.count; ++i) {
    char argument[kMaxPath];
    const int size = utf16_to_sjis(wide.items[i], argument, kMaxPath);  // with the terminator
    list->items[i] = size > 0 ? allocate_entry<char>(static_cast<size_t>(size)) : nullptr;
    if (list->items[i] == nullptr) {
      made = false;
      break;
    }
    copy_text(list->items[i], size, argument);
  }
  delete_list<WCHAR>(&wide);
  if (!made && list->items) abandon_list<char>(list);
  return made;
}

namespace {

// The process's command line, as UTF-16 or converted to Shift-JIS, in a block
// of the library's allocator; null on failure.
WCHAR* process_command_line(const WCHAR*) noexcept { return os::command_line(); }

char* process_command_line(const char*) noexcept {
  WCHAR* wide = os::command_line();
  if (wide == nullptr) return nullptr;
  const size_t length = text_length(wide);
  char* narrow = allocate_array<char>(sjis_encoded_length(wide, length) + 1);
  if (narrow) narrow[sjis_encode(wide, length, narrow)] = 0;
  release(wide);
  return narrow;
}

template <class C>
int process_arguments(StrListOf<C>* list) noexcept {
  list->count = 0;
  list->items = nullptr;
  C* line = process_command_line(static_cast<const C*>(nullptr));
  if (line == nullptr) return 0;
  const bool made = argument_list(line, list);
  release(line);
  return made ? 1 : 0;
}

// The arguments after the program. The list of all arguments (the one of
// QZ_CmdLineListA / W) gives up its program entry and hands its array on (one
// slot larger than needed).
template <class C>
int parameters(const C* cmdline, StrListOf<C>* list) noexcept {
  StrListOf<C> all{0, nullptr};
  list->count = 0;
  list->items = nullptr;
  if (!argument_list(cmdline, &all)) return 0;
  release(all.items[0]);
  if (all.count == 1) {
    release(all.items);
    return 1;
  }
  for (int i = 1; i < all.count; ++i) all.items[i - 1] = all.items[i];
  list->items = all.items;
  list->count = all.count - 1;
  return 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_CmdLineListA(const char* cmdline, QZ_STRLISTA* list) { return qz::argument_list(cmdline, list) ? 1 : 0; }
QZ_API int QZ_CmdLineListW(const WCHAR* cmdline, QZ_STRLISTW* list) { return qz::argument_list(cmdline, list) ? 1 : 0; }

QZ_API int QZ_GetCmdLineA(QZ_STRLISTA* list) { return qz::process_arguments<char>(list); }
QZ_API int QZ_GetCmdLineW(QZ_STRLISTW* list) { return qz::process_arguments<WCHAR>(list); }

QZ_API int QZ_GetCmdLineParamA(const char* cmdline, QZ_STRLISTA* list) { return qz::parameters(cmdline, list); }
QZ_API int QZ_GetCmdLineParamW(const WCHAR* cmdline, QZ_STRLISTW* list) { return qz::parameters(cmdline, list); }

}  // extern "C"
