// Working texts for the narrow functions that do their work in UTF-16: the
// strings family and the date-text checks. Both directions use the converter
// core of the character-code exports, with the same results.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>

#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "qzutil.h"

namespace qz {

// The UTF-16 form of a whole narrow text, in a working block sized from the text
// itself, so that an input is never lost to a working capacity. Null (operator
// bool false) when the block could not be allocated.
class Utf16Text {
 public:
  explicit Utf16Text(const char* text) noexcept
      : capacity_(units_for(text)), block_(capacity_ ? capacity_ : 1) {
    if (block_ && capacity_) sjis_to_utf16(text, block_.get(), static_cast<int>(capacity_));
  }
  const WCHAR* get() const noexcept { return block_.get(); }
  explicit operator bool() const noexcept { return capacity_ != 0 && block_; }

 private:
  static size_t units_for(const char* text) noexcept {
    const size_t units = sjis_decoded_length(text, text_length(text)) + 1;
    return units <= static_cast<size_t>(INT_MAX) ? units : 0;
  }
  size_t capacity_;
  ScopedBuffer<WCHAR> block_;
};

// Converts a UTF-16 text into the narrow buffer of `capacity` bytes, which is
// zero-filled first. Returns false, with buffer all zeros, when the Shift-JIS
// form and its terminator do not fit (nothing is written for a capacity below 1).
inline bool narrow_into(const WCHAR* text, char* buffer, int capacity) noexcept {
  if (capacity < 1) return false;
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  return utf16_to_sjis(text, buffer, capacity) != 0;
}

}  // namespace qz
