/*
 * Exposes is_numeric as 1 or 0; a sign gives 0.
 */
#include "numbers/numeric_check.h"

extern "C" {

QZ_API int QZ_IsNumericA(const char* text) { return qz::is_numeric(text) ? 1 : 0; }

QZ_API int QZ_IsNumericW(const WCHAR* text) { return qz::is_numeric(text) ? 1 : 0; }

}  // extern "C"
