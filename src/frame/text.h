// Character model shared by every family: the Shift-JIS double-byte test and the
// walker that every narrow scan uses, so that no narrow function ever compares,
// finds or cuts half of a double-byte character. Wide texts walk by single units.
#pragma once

#include <cstddef>

#include "qzutil.h"

namespace qz {

inline bool is_lead_byte(unsigned char b) noexcept {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline bool is_trail_byte(unsigned char b) noexcept {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// True when the byte at p and the one after it form a double-byte character.
// Reads p[0] and, only when p[0] is a lead byte, p[1] (a terminator there means
// "not double-byte").
inline bool is_double_byte(const char* p) noexcept {
  return is_lead_byte(static_cast<unsigned char>(p[0])) &&
         is_trail_byte(static_cast<unsigned char>(p[1]));
}

// Units taken by the character that starts at p: 2 for a Shift-JIS double-byte
// character, otherwise 1 (also at the terminator). Wide texts: always 1.
inline size_t char_units(const char* p) noexcept { return is_double_byte(p) ? 2 : 1; }
inline size_t char_units(const WCHAR*) noexcept { return 1; }

// True when the character at p is the single unit c. A double-byte character
// never equals a single-byte character, neither by its lead nor its trail byte.
inline bool char_is(const char* p, char c) noexcept { return *p == c && !is_double_byte(p); }
inline bool char_is(const WCHAR* p, WCHAR c) noexcept { return *p == c; }

// Length in units of a terminated text.
template <class C>
inline size_t text_length(const C* text) noexcept {
  const C* p = text;
  while (*p) ++p;
  return static_cast<size_t>(p - text);
}

// Walks a terminated text character by character:
//   for (TextWalker<C> w(text); !w.at_end(); w.next()) { w.pos(), w.units(), w.is(c) }
template <class C>
class TextWalker {
 public:
  explicit TextWalker(const C* text) noexcept : start_(text), p_(text) {}
  bool at_end() const noexcept { return *p_ == 0; }
  const C* ptr() const noexcept { return p_; }
  size_t pos() const noexcept { return static_cast<size_t>(p_ - start_); }
  size_t units() const noexcept { return char_units(p_); }
  bool is(C c) const noexcept { return char_is(p_, c); }
  void next() noexcept { p_ += char_units(p_); }

 private:
  const C* start_;
  const C* p_;
};

}  // namespace qz
