// Helpers shared by the test programs; they build on both Linux and Windows.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qzutil.h"
#include "runtime/utf.h"

// Wide literal of the platform's WCHAR: WIDE("abc") is u"abc" on Linux and
// L"abc" on Windows.
#ifdef _WIN32
#define WIDE(s) L##s
#else
#define WIDE(s) u##s
#endif

namespace qztest {

using wstring = std::basic_string<WCHAR>;

// A wide text as UTF-8 by the library's codec, for readable failure messages
// and comparisons. Reversible, so that distinct texts stay distinct: an
// unpaired surrogate keeps a form of its own.
inline std::string utf8(const WCHAR* text) {
  size_t length = 0;
  while (text[length]) ++length;
  std::string out(qz::utf16_to_utf8_length(text, length, qz::UtfPolicy::kReversible), '\0');
  qz::utf16_to_utf8(text, length, &out[0], out.size(), qz::UtfPolicy::kReversible);
  return out;
}
inline std::string utf8(const wstring& text) { return utf8(text.c_str()); }

// The bytes of a narrow text in hex, for failure messages.
inline std::string hex(const char* text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!out.empty()) out += ' ';
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

// An ASCII (or narrow byte) text in units of C, each byte one unit.
template <class C>
std::basic_string<C> widen(const char* text) {
  std::basic_string<C> out;
  for (const char* p = text; *p; ++p) out += static_cast<C>(static_cast<unsigned char>(*p));
  return out;
}

// A text of either width for failure messages: printable ASCII as it is,
// every other unit as \xHH.
template <class C>
std::string show(const std::basic_string<C>& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (C c : text) {
    const unsigned u = static_cast<unsigned>(c) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
    if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
      continue;
    }
    out += "\\x";
    for (int shift = u > 0xFF ? 12 : 4; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
  }
  return out;
}

// A buffer of `capacity` units followed by canary units; intact() tells whether
// anything was written past the capacity.
template <class C>
class GuardedBuffer {
 public:
  static constexpr int kCanary = 16;
  explicit GuardedBuffer(int capacity, C fill = C(0x5A))
      : capacity_(capacity), data_(static_cast<size_t>(capacity) + kCanary, fill) {
    for (int i = 0; i < kCanary; ++i) data_[capacity + i] = C(0x7E);
  }
  C* get() { return data_.data(); }
  const C* get() const { return data_.data(); }
  int capacity() const { return capacity_; }
  C operator[](size_t i) const { return data_[i]; }
  bool intact() const {
    for (int i = 0; i < kCanary; ++i)
      if (data_[capacity_ + i] != C(0x7E)) return false;
    return true;
  }

 private:
  int capacity_;
  std::vector<C> data_;
};

// A copy of a terminated text in a heap block of exactly its size, so that the
// address sanitizer reports any read past the terminator.
template <class C>
class ExactText {
 public:
  explicit ExactText(const C* text) {
    size_t n = 0;
    while (text[n]) ++n;
    block_ = static_cast<C*>(std::malloc((n + 1) * sizeof(C)));
    std::memcpy(block_, text, (n + 1) * sizeof(C));
  }
  ~ExactText() { std::free(block_); }
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  C* get() const { return block_; }
  operator C*() const { return block_; }

 private:
  C* block_;
};

}  // namespace qztest
