/*
 * Gives C callers delete_list for both widths; null lists are ignored, others left empty.
 */
#include "frame/strlist.h"

extern "C" {

QZ_API void QZ_DeleteStrListA(QZ_STRLISTA* list) { qz::delete_list<char>(list); }

QZ_API void QZ_DeleteStrListW(QZ_STRLISTW* list) { qz::delete_list<WCHAR>(list); }

}  // extern "C"
