// Quoted texts.
#include "strings/quoted.h"

#include "strings/utf16_text.h"

namespace qz {
namespace {

// Through UTF-16: the result counts characters. An extracted text whose
// Shift-JIS form does not fit in `capacity` bytes is not extracted (0, buffer all
// zeros).
int get_quoted_through_utf16(const char* text, char* buffer, int capacity, const char* opening,
                             const char* closing) noexcept {
  // Tested here as well as in get_quoted, because the fill and the Utf16Text conversions below use
  // these pointers before get_quoted is reached.
  if (!text || !buffer || !opening || !closing || capacity < 1) return 0;
  // Filled before anything can fail, so that a failed allocation also returns 0 with zeros in
  // buffer.
  for (int i = 0; i < capacity; ++i) buffer[i] = 0;
  Utf16Text wide_text(text), wide_opening(opening), wide_closing(closing);
  // capacity units suffice: each unit takes at least one byte in Shift-JIS, so a result too long
  // for quoted would not fit in buffer either.
  ScopedBuffer<WCHAR> quoted(static_cast<size_t>(capacity));
  if (!wide_text || !wide_opening || !wide_closing || !quoted) return 0;
  const int result = get_quoted(wide_text.get(), quoted.get(), capacity, wide_opening.get(), wide_closing.get());
  // Two kana in capacity 4 pass get_quoted (2 < 4) but need 4 bytes and a terminator, so
  // narrow_into refuses them; in capacity 5 the result is 2, not the 4 bytes.
  if (result > 0 && !narrow_into(quoted.get(), buffer, capacity)) return 0;
  return result;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_StringGetQuotedW(const WCHAR* text, WCHAR* buffer, int capacity, const WCHAR* opening,
                               const WCHAR* closing) {
  return qz::get_quoted(text, buffer, capacity, opening, closing);
}

QZ_API int QZ_StringGetQuotedA(const char* text, char* buffer, int capacity, const char* opening,
                               const char* closing) {
  return qz::get_quoted_through_utf16(text, buffer, capacity, opening, closing);
}

QZ_API void QZ_SetDoublequoteA(const char* text, char* buffer, int capacity) {
  qz::set_quotes(text, buffer, capacity);
}
QZ_API void QZ_SetDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity) {
  qz::set_quotes(text, buffer, capacity);
}

QZ_API void QZ_DelDoublequoteA(const char* text, char* buffer, int capacity) {
  qz::remove_quotes(text, buffer, capacity);
}
QZ_API void QZ_DelDoublequoteW(const WCHAR* text, WCHAR* buffer, int capacity) {
  qz::remove_quotes(text, buffer, capacity);
}

}  // extern "C"
