// The result buffer of a multi-selection file dialog: either one full path
// followed by two terminators, or the folder and then each file name, each
// with its terminator, and a second terminator after the last one. Only the
// first kMaxPath positions are read, and in a buffer of a given size nothing
// at or past that size.
#include <cstdint>

#include "frame/strlist.h"
#include "paths/path_text.h"

namespace qz {
namespace {

struct Selection {
  int count;      // files found; -1 for a null buffer or an empty first text
  size_t folder;  // length of the first text
  bool ended;     // the second terminator was seen (or the one-file form)
};

// Scans the selection, reading positions below `readable` only. The first text
// must end inside the window of kMaxPath positions and the buffer, else no
// file is found. A name counts when its terminator stands inside the window
// and the buffer; counting stops at the second terminator, which may stand
// right after the window (a last name that ends at its edge is complete).
template <class C>
Selection scan_selection(const C* selection, size_t readable) noexcept {
  if (selection == nullptr || selection[0] == 0) return {-1, 0, false};
  const size_t window = readable < size_t(kMaxPath) ? readable : size_t(kMaxPath);
  size_t first = 0;
  while (first < window && selection[first]) ++first;
  if (first == window || first + 1 >= readable) return {0, first, false};
  if (selection[first + 1] == 0) return {1, first, true};
  Selection found = {0, first, false};
  for (size_t i = first + 1; i < window && !found.ended; ++i) {
    if (selection[i] != 0) continue;
    ++found.count;
    found.ended = i + 1 < readable && selection[i + 1] == 0;
  }
  return found;
}

// A copy of the `length` units at text, terminated, in a new list entry.
template <class C>
C* new_entry(const C* text, size_t length) noexcept {
  C* entry = allocate_entry<C>(length + 1);
  if (entry)
    for (size_t i = 0; i < length; ++i) entry[i] = text[i];
  return entry;
}

// Fills list with the full paths of the selection, in its order: the one path
// of the one-file form, else folder, backslash and name for each name counted.
// Returns their number; -1 for a null buffer or an empty first text (list untouched)
// or when the entry array cannot be had; 0, list empty, when no name is found
// or an entry cannot be had.
template <class C>
int list_selection(const C* selection, int size, StrListOf<C>* list) noexcept {
  if (selection == nullptr || selection[0] == 0) return -1;
  list->count = 0;
  list->items = nullptr;
  const Selection found = scan_selection(selection, size > 0 ? static_cast<size_t>(size) : 0);
  const int count = found.count;
  if (count <= 0) return 0;
  if (!begin_list<C>(list, count)) return -1;
  const size_t folder = found.folder;
  // One full path, or a folder with exactly one name, which is taken as one path
  // too. A single name that was cut off by the buffer's size is joined as usual.
  if (count == 1 && found.ended) {
    list->items[0] = new_entry(selection, folder);
  } else {
    // Every counted name ends inside the window of kMaxPath positions, so the
    // folder, a backslash and the name always fit in a working text of that size.
    const C backslash[2] = {C('\\'), 0};
    C path[kMaxPath];
    const C* name = selection + folder + 1;
    for (int i = 0; i < count; ++i) {
      copy_text(path, kMaxPath, selection);
      append_text(path, kMaxPath, backslash);
      append_text(path, kMaxPath, name);
      list->items[i] = new_entry(path, text_length(path));
      if (list->items[i] == nullptr) break;
      name += text_length(name) + 1;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (list->items[i] == nullptr) {
      abandon_list<C>(list);
      return 0;
    }
  }
  return list->count;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_GetComnSelectFileCountA(const char* selection) {
  return qz::scan_selection(selection, SIZE_MAX).count;
}
QZ_API int QZ_GetComnSelectFileCountW(const WCHAR* selection) {
  return qz::scan_selection(selection, SIZE_MAX).count;
}

QZ_API int QZ_GetComnSelectFilesA(const char* selection, int size, QZ_STRLISTA* list) {
  return qz::list_selection(selection, size, list);
}
QZ_API int QZ_GetComnSelectFilesW(const WCHAR* selection, int size, QZ_STRLISTW* list) {
  return qz::list_selection(selection, size, list);
}

}  // extern "C"
