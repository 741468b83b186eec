// UTF-16 paths as UTF-8, and Windows wildcard matching of folder entries.
#include "platform/linux/linux_path.h"

#include <cstring>

namespace qz::os {

namespace {

// Appends the UTF-8 form of code point c (surrogates in their three-byte form);
// false when it does not fit below `limit`.
bool put_utf8(char* out, size_t& at, size_t limit, uint32_t c) noexcept {
  unsigned char bytes[4];
  size_t count;
  if (c < 0x80) {
    bytes[0] = static_cast<unsigned char>(c);
    count = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    count = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    count = 4;
  }
  if (at + count >= limit) return false;
  std::memcpy(out + at, bytes, count);
  at += count;
  return true;
}

// Decodes the next code point of a UTF-8 text; a byte that starts no valid
// sequence stands for itself as 0xDC00 + byte, so every name can be matched.
uint32_t next_code_point(const unsigned char*& p) noexcept {
  const unsigned char b = *p;
  if (b < 0x80) {
    ++p;
    return b;
  }
  size_t count = 0;
  uint32_t c = 0;
  uint32_t least = 0;
  if ((b & 0xE0) == 0xC0) {
    count = 1, c = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    count = 2, c = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    count = 3, c = b & 0x07, least = 0x10000;
  }
  for (size_t i = 1; count && i <= count; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      count = 0;
      break;
    }
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (count == 0 || c < least || c > 0x10FFFF) {
    ++p;
    return 0xDC00u + b;
  }
  p += count + 1;
  return c;
}

// Upper case of the letters the Windows name comparison folds, as far as file
// names in this library's setting need: ASCII, Latin-1, Greek, Cyrillic and the
// full-width Latin letters.
uint32_t fold(uint32_t c) noexcept {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

// Pattern units: characters as they are, and the three matching forms Windows
// turns the wildcards into.
constexpr uint32_t kStar = 0x110000;     // '*': any run of characters
constexpr uint32_t kDosStar = 0x110001;  // '*' before '.': any run up to the name's last dot
constexpr uint32_t kDosQm = 0x110002;    // '?': one character, or none at a dot or the end
constexpr uint32_t kDosDot = 0x110003;   // '.' before a wildcard or at the end: a dot, or the end

}  // namespace

PosixPath::PosixPath(const WCHAR* path) noexcept {
  text_[0] = 0;
  if (!path || !*path) return;
  empty_ = false;
  size_t at = 0;
  for (const WCHAR* p = path; *p; ++p) {
    uint32_t c = static_cast<uint16_t>(*p);
    if (c < 0x80) {  // the common case, one byte each
      if (at + 1 >= sizeof text_) {
        text_[0] = 0;
        return;
      }
      text_[at++] = static_cast<char>(c == '\\' ? '/' : c);
      continue;
    }
    const uint32_t next = static_cast<uint16_t>(p[1]);
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++p;
    }
    if (!put_utf8(text_, at, sizeof text_, c)) {
      text_[0] = 0;
      return;
    }
  }
  text_[at] = 0;
  ok_ = true;
}

bool has_wildcards(const char* name) noexcept {
  return std::strchr(name, '*') != nullptr || std::strchr(name, '?') != nullptr;
}

WildcardPattern::WildcardPattern(const char* pattern) noexcept {
  uint32_t raw[kMaxUnits];
  size_t count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern); *p;) {
    if (count == kMaxUnits) return;
    raw[count++] = next_code_point(p);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = raw[i];
    const uint32_t next = i + 1 < count ? raw[i + 1] : 0;
    if (c == '?') {
      units_[i] = kDosQm;
    } else if (c == '*') {
      units_[i] = next == '.' ? kDosStar : kStar;
    } else if (c == '.' && (next == 0 || next == '*' || next == '?')) {
      units_[i] = kDosDot;
    } else {
      units_[i] = fold(c);
    }
  }
  length_ = count;
  ok_ = true;
}

bool WildcardPattern::matches(const char* name) const noexcept {
  if (!ok_) return false;
  constexpr size_t kMaxName = 1024;
  uint32_t units[kMaxName];
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p;) {
    if (n == kMaxName) return false;
    units[n++] = next_code_point(p);
  }
  size_t last_dot = n;  // n: the name has no dot
  for (size_t j = 0; j < n; ++j)
    if (units[j] == '.') last_dot = j;

  // The set of name positions reachable after each pattern unit.
  bool reach[kMaxName + 1];
  bool next[kMaxName + 1];
  std::memset(reach, 0, (n + 1) * sizeof(bool));
  reach[0] = true;
  for (size_t i = 0; i < length_; ++i) {
    std::memset(next, 0, (n + 1) * sizeof(bool));
    const uint32_t u = units_[i];
    bool any = false;
    for (size_t j = 0; j <= n; ++j) {
      if (!reach[j]) continue;
      if (u == kStar) {
        for (size_t k = j; k <= n; ++k) next[k] = true;
        break;
      } else if (u == kDosStar) {
        const size_t limit = last_dot != n && last_dot >= j ? last_dot : n;
        for (size_t k = j; k <= limit; ++k) next[k] = true;
      } else if (u == kDosQm) {
        if (j < n && units[j] != '.') {
          next[j + 1] = true;
        } else {
          next[j] = true;
        }
      } else if (u == kDosDot) {
        if (j < n && units[j] == '.') next[j + 1] = true;
        if (j == n) next[j] = true;
      } else if (j < n && fold(units[j]) == u) {
        next[j + 1] = true;
      }
    }
    for (size_t j = 0; j <= n; ++j) {
      reach[j] = next[j];
      any = any || next[j];
    }
    if (!any) return false;
  }
  return reach[n];
}

}  // namespace qz::os
