// Trimming and zero suppression.
#include "strings/trim.h"

extern "C" {

// Passes the narrow and the wide trimming exports on to the templates of the header, where the
// type of the text selects how its characters are walked. The result is the trimmed length, so 0
// stands both for a result that does not fit and for a text with nothing left.
QZ_API int QZ_StringTrimLeftA(char* buffer, const char* text, int capacity, char character) {
  return qz::trim_left(buffer, text, capacity, character);
}
QZ_API int QZ_StringTrimLeftW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character) {
  return qz::trim_left(buffer, text, capacity, character);
}

QZ_API int QZ_StringTrimRightA(char* buffer, const char* text, int capacity, char character) {
  return qz::trim_right(buffer, text, capacity, character);
}
QZ_API int QZ_StringTrimRightW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character) {
  return qz::trim_right(buffer, text, capacity, character);
}

QZ_API int QZ_StringTrimA(char* buffer, const char* text, int capacity, char character) {
  return qz::trim_both(buffer, text, capacity, character);
}
QZ_API int QZ_StringTrimW(WCHAR* buffer, const WCHAR* text, int capacity, WCHAR character) {
  return qz::trim_both(buffer, text, capacity, character);
}

// A text of zeros alone, such as 000, gives the empty text and 0; no last zero is kept.
QZ_API int QZ_StringZeroSuppressA(char* buffer, const char* text, int capacity) {
  return qz::suppress_zeros(buffer, text, capacity);
}
QZ_API int QZ_StringZeroSuppressW(WCHAR* buffer, const WCHAR* text, int capacity) {
  return qz::suppress_zeros(buffer, text, capacity);
}

}  // extern "C"
