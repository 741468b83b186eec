// Counting characters and copying up to a delimiter or a length.
#include "strings/counting_copy.h"

#include "strings/utf16_text.h"

namespace qz {
namespace {

// Through UTF-16: length counts characters. The copied characters must also fit
// in `capacity` bytes as Shift-JIS, else the copy is refused with 0 and buffer
// holds the empty text.
int copy_length_through_utf16(const char* text, char* buffer, int length, int capacity) noexcept {
  if (!text || !buffer || length < 1 || capacity < 1 || length >= capacity) return 0;
  Utf16Text wide(text);
  ScopedBuffer<WCHAR> copy(static_cast<size_t>(capacity));
  if (!wide || !copy) return 0;
  const int result = copy_length(wide.get(), copy.get(), length, capacity);
  if (result > 0 && !narrow_into(copy.get(), buffer, capacity)) return 0;
  return result;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_GetCodeCountA(const char* text, char character) {
  return static_cast<int>(qz::count_char(text, character));
}
QZ_API int QZ_GetCodeCountW(const WCHAR* text, WCHAR character) {
  return static_cast<int>(qz::count_char(text, character));
}

QZ_API int QZ_GetCodeLengthA(const char* text, char character) {
  return static_cast<int>(qz::find_char(text, character));
}
QZ_API int QZ_GetCodeLengthW(const WCHAR* text, WCHAR character) {
  return static_cast<int>(qz::find_char(text, character));
}

QZ_API int QZ_StringCopyExA(char* buffer, const char* text, char delimiter, int limit, int quoted) {
  return qz::copy_until(buffer, text, delimiter, limit, quoted != 0);
}
QZ_API int QZ_StringCopyExW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted) {
  return qz::copy_until(buffer, text, delimiter, limit, quoted != 0);
}

QZ_API int QZ_StringCopyExAfterA(char* buffer, const char* text, char delimiter, int limit, int quoted) {
  return qz::copy_after(buffer, text, delimiter, limit, quoted != 0);
}
QZ_API int QZ_StringCopyExAfterW(WCHAR* buffer, const WCHAR* text, WCHAR delimiter, int limit, int quoted) {
  return qz::copy_after(buffer, text, delimiter, limit, quoted != 0);
}

QZ_API int QZ_StringLengthCopyW(const WCHAR* text, WCHAR* buffer, int length, int capacity) {
  return qz::copy_length(text, buffer, length, capacity);
}

QZ_API int QZ_StringLengthCopyA(const char* text, char* buffer, int length, int capacity) {
  return qz::copy_length_through_utf16(text, buffer, length, capacity);
}

}  // extern "C"
