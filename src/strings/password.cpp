// Password texts (see password.h: an obfuscation with a fixed stored format).
#include "strings/password.h"

#include "frame/cp932.h"
#include "strings/utf16_text.h"

extern "C" {

QZ_API int QZ_StringPasswordW(WORD key, const WCHAR* text, WCHAR* buffer, int capacity, int encode) {
  return qz::password(key, text, buffer, capacity, encode != 0);
}

// Through UTF-16: the same encoded texts as the wide variant, the result in
// UTF-16 units. -1 leaves buffer as it was, also when a decoded text's Shift-JIS
// form does not fit in `capacity` bytes or a working block cannot be allocated.
QZ_API int QZ_StringPasswordA(WORD key, const char* text, char* buffer, int capacity, int encode) {
  if (capacity < 1) return -1;
  qz::Utf16Text wide(text);
  qz::ScopedBuffer<WCHAR> result(static_cast<size_t>(capacity));
  if (!wide || !result) return -1;
  const int length = qz::password(key, wide.get(), result.get(), capacity, encode != 0);
  if (length < 0) return -1;
  const WCHAR* out = result.get();
  if (qz::sjis_encoded_length(out, static_cast<size_t>(length)) >= static_cast<size_t>(capacity)) return -1;
  qz::narrow_into(out, buffer, capacity);
  return length;
}

}  // extern "C"
