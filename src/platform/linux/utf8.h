// UTF-8 decoding for the Linux backend (command line, environment).
#pragma once

#include <cstdint>

namespace qz::os {

// Decodes the UTF-8 sequence at p (p < end) and advances p past it; a byte that
// starts no valid sequence becomes U+FFFD on its own (overlong forms, surrogates
// and values above U+10FFFF included).
inline uint32_t next_code_point(const unsigned char*& p, const unsigned char* end) noexcept {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra;
  uint32_t c;
  uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i, ++q) {
    if (q == end || (*q & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (*q & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  p = q;
  return c;
}

}  // namespace qz::os
