// Password texts: a reversible obfuscation of a text under the caller's 16-bit
// key, NOT encryption. Anyone who knows the format reads the text back, with or
// without the key. The format is fixed because callers store these texts: each
// UTF-16 unit u becomes exactly four characters, u XOR key in base 36 with the
// digits 0-9 and a-z, filled with leading zeros.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/text.h"
#include "qzutil.h"
#include "runtime/numbers.h"

namespace qz {

constexpr size_t kPasswordGroup = 4;  // characters per UTF-16 unit

// Encodes text into buffer[0..capacity). Returns the encoded length (4 units per
// unit of text), or -1 when it and its terminator do not fit: buffer then holds
// the empty text (nothing is written when capacity < 1).
inline int encode_password(WORD key, const WCHAR* text, WCHAR* buffer, int capacity) noexcept {
  if (capacity < 1) return -1;
  const size_t units = text_length(text);
  if (units > (static_cast<size_t>(capacity) - 1) / kPasswordGroup) {
    buffer[0] = 0;
    return -1;
  }
  WCHAR* out = buffer;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t value = static_cast<uint16_t>(static_cast<uint16_t>(text[i]) ^ key);
    WCHAR digits[8];
    const int n = print_uint64<WCHAR>(value, digits, 8, 36);  // at most 4 digits
    for (int pad = n; pad < static_cast<int>(kPasswordGroup); ++pad) *out++ = WCHAR('0');
    for (int k = 0; k < n; ++k) *out++ = digits[k];
  }
  *out = 0;
  return static_cast<int>(out - buffer);
}

// Decodes text, read in groups of four characters (the last one may be
// shorter), into buffer[0..capacity). Each group is read as strtol does with
// base 36 (leading white space, a sign, digits and letters of either case up to
// the first other character, 0 when none); its low 16 bits XOR key give one
// unit. A unit of 0 ends the decoded text. Returns the decoded length, or -1 when
// it and its terminator do not fit: buffer then holds the empty text (nothing is
// written when capacity < 1).
inline int decode_password(WORD key, const WCHAR* text, WCHAR* buffer, int capacity) noexcept {
  if (capacity < 1) return -1;
  size_t length = 0;
  const WCHAR* p = text;
  while (*p) {
    WCHAR group[kPasswordGroup + 1] = {};
    for (size_t i = 0; i < kPasswordGroup && *p; ++i) group[i] = *p++;
    const int32_t value = read_long<WCHAR>(group, nullptr, 36);
    const WCHAR unit = static_cast<WCHAR>(static_cast<uint16_t>(value) ^ key);
    if (unit == 0) break;
    if (length + 1 >= static_cast<size_t>(capacity)) {
      buffer[0] = 0;
      return -1;
    }
    buffer[length++] = unit;
  }
  buffer[length] = 0;
  return static_cast<int>(length);
}

inline int password(WORD key, const WCHAR* text, WCHAR* buffer, int capacity, bool encode) noexcept {
  return encode ? encode_password(key, text, buffer, capacity)
                : decode_password(key, text, buffer, capacity);
}

}  // namespace qz
