// Password texts (see password.h: an obfuscation with a fixed stored format).
#include "strings/password.h"

#include "frame/cp932.h"
#include "strings/utf16_text.h"

namespace qz {
namespace {

// Through UTF-16: the same encoded texts as the wide variant, the result in
// UTF-16 units. -1 leaves buffer as it was, also when a decoded text's Shift-JIS
// form does not fit in `capacity` bytes or a working block cannot be allocated.
int password_through_utf16(WORD key, const char* text, char* buffer, int capacity, bool encode) noexcept {
  if (capacity < 1) return -1;
  Utf16Text wide(text);
  ScopedBuffer<WCHAR> result(static_cast<size_t>(capacity));
  if (!wide || !result) return -1;
  const int length = password(key, wide.get(), result.get(), capacity, encode);
  if (length < 0) return -1;
  const WCHAR* out = result.get();
  if (sjis_encoded_length(out, static_cast<size_t>(length)) >= static_cast<size_t>(capacity)) return -1;
  narrow_into(out, buffer, capacity);
  return length;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_StringPasswordW(WORD key, const WCHAR* text, WCHAR* buffer, int capacity, int encode) {
  return qz::password(key, text, buffer, capacity, encode != 0);
}

QZ_API int QZ_StringPasswordA(WORD key, const char* text, char* buffer, int capacity, int encode) {
  return qz::password_through_utf16(key, text, buffer, capacity, encode != 0);
}

}  // extern "C"
