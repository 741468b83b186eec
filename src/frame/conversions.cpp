// The character-code exports: the double-byte test and the two conversions.
#include <cstring>

#include "frame/cp932.h"
#include "frame/text.h"

namespace {

// Runs a terminated-text conversion for an export. The buffer ends up as if it had
// been zero-filled first: the converted text, then zeros up to the capacity, all
// zeros when the text is empty or does not fit. Only the units after the result
// are filled, since the conversion writes the others. A null text counts as empty.
template <class From, class To>
int convert_into_zeroed(const From* text, To* buffer, int capacity,
                        int (*convert)(const From*, To*, int) noexcept) noexcept {
  const bool empty = text == nullptr || *text == 0;
  if (buffer == nullptr) return empty ? -1 : 0;
  const int written = empty ? 0 : convert(text, buffer, capacity);
  if (capacity > written) {
    std::memset(buffer + written, 0, static_cast<size_t>(capacity - written) * sizeof(To));
  }
  return empty ? -1 : written;
}

}  // namespace

extern "C" {

QZ_API int QZ_IsSJisMultiByteChar(const char* text) { return qz::is_double_byte(text) ? 1 : 0; }

QZ_API int QZ_SJIS2UNICODE(const char* text, WCHAR* buffer, int capacity) {
  return convert_into_zeroed(text, buffer, capacity, qz::sjis_to_utf16);
}

QZ_API int QZ_UNICODE2SJIS(const WCHAR* text, char* buffer, int capacity) {
  return convert_into_zeroed(text, buffer, capacity, qz::utf16_to_sjis);
}

}  // extern "C"
