// Splitting texts into string lists.
#include "strings/split.h"

extern "C" {

// Exports the splitter in a narrow and a wide form: each passes its arguments to split_text, where
// a nonzero quoted drops the double quotes, and turns the bool into 1 or 0, with list left empty
// for 0.
QZ_API int QZ_StringSplitA(const char* text, char delimiter, QZ_STRLISTA* list, int quoted) {
  return qz::split_text(text, delimiter, list, quoted != 0) ? 1 : 0;
}
QZ_API int QZ_StringSplitW(const WCHAR* text, WCHAR delimiter, QZ_STRLISTW* list, int quoted) {
  return qz::split_text(text, delimiter, list, quoted != 0) ? 1 : 0;
}

// The comma-separated fields: the split at ','.
QZ_API int QZ_StringCSVA(const char* text, QZ_STRLISTA* list, int quoted) {
  return qz::split_text(text, ',', list, quoted != 0) ? 1 : 0;
}
QZ_API int QZ_StringCSVW(const WCHAR* text, QZ_STRLISTW* list, int quoted) {
  return qz::split_text(text, WCHAR(','), list, quoted != 0) ? 1 : 0;
}

}  // extern "C"
