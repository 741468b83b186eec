/*
 * Exposes group_digits in both widths; with groups of three, "-1234" is refused by the narrow
 * export but becomes "-1,234" in the wide one.
 */
#include "numbers/digit_grouping.h"

extern "C" {

QZ_API int QZ_StringSetDelimiterA(const char* text, char* buffer, int capacity, char delimiter, int group) {
  return qz::group_digits(text, buffer, capacity, delimiter, group);
}

QZ_API int QZ_StringSetDelimiterW(const WCHAR* text, WCHAR* buffer, int capacity, WCHAR delimiter, int group) {
  return qz::group_digits(text, buffer, capacity, delimiter, group);
}

}  // extern "C"
