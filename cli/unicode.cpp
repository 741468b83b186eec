#include "unicode.h"

#include <vector>

namespace cli {

int utf8_step(const unsigned char* p, size_t available, bool at_end, uint32_t* code_point) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    *code_point = b0;
    return 1;
  }
  // The well-formed sequences: the length and the allowed range of the second
  // byte for each lead byte; later bytes are always 0x80-0xBF.
  int length;
  unsigned char low = 0x80, high = 0xBF;
  uint32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= available) return at_end ? -i : 0;
    const unsigned char b = p[i];
    if (b < low || b > high) return -i;
    low = 0x80, high = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  *code_point = value;
  return length;
}

void append_utf16(uint32_t code_point, wstring* out) {
  if (code_point >= 0x10000) {
    code_point -= 0x10000;
    out->push_back(static_cast<WCHAR>(0xD800 + (code_point >> 10)));
    out->push_back(static_cast<WCHAR>(0xDC00 + (code_point & 0x3FF)));
  } else {
    out->push_back(static_cast<WCHAR>(code_point));
  }
}

void append_utf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int utf16_step(const WCHAR* p, size_t available, bool at_end, uint32_t* code_point) {
  const uint32_t u0 = static_cast<uint16_t>(p[0]);
  if (u0 >= 0xD800 && u0 <= 0xDBFF) {
    if (available < 2) {
      if (!at_end) return 0;
    } else {
      const uint32_t u1 = static_cast<uint16_t>(p[1]);
      if (u1 >= 0xDC00 && u1 <= 0xDFFF) {
        *code_point = 0x10000 + ((u0 - 0xD800) << 10) + (u1 - 0xDC00);
        return 2;
      }
    }
  }
  *code_point = u0;
  return 1;
}

wstring to_utf16(const std::string& utf8) {
  wstring out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    uint32_t c = kReplacement;
    int n = utf8_step(p, left, true, &c);
    if (n < 0) {
      n = -n;
      c = kReplacement;
    }
    append_utf16(c, &out);
    p += n;
    left -= static_cast<size_t>(n);
  }
  return out;
}

std::string to_utf8(const WCHAR* text, size_t length) {
  std::string out;
  while (length > 0) {
    uint32_t c = 0;
    const int n = utf16_step(text, length, true, &c);
    append_utf8(is_surrogate(c) ? kReplacement : c, &out);
    text += n;
    length -= static_cast<size_t>(n);
  }
  return out;
}

std::string to_sjis(const std::string& utf8) {
  const wstring wide = to_utf16(utf8);
  if (wide.empty()) return std::string();
  std::vector<char> buffer(2 * wide.size() + 1);
  const int bytes = QZ_UNICODE2SJIS(wide.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  return bytes > 0 ? std::string(buffer.data()) : std::string();
}

std::string sjis_to_utf8(const std::string& sjis) {
  if (sjis.empty()) return std::string();
  std::vector<WCHAR> buffer(sjis.size() + 1);
  const int units = QZ_SJIS2UNICODE(sjis.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  return units > 0 ? to_utf8(buffer.data()) : std::string();
}

}  // namespace cli
