// Counting, finding and delimiter-bounded copying of characters, for narrow
// (walking by characters) and wide texts. These carry the splitter, the quoted
// text reader and the path and command-line families.
#pragma once

#include <cstddef>

#include "frame/text.h"
#include "runtime/bounded.h"

namespace qz {

// Number of characters of text equal to c (a double-byte character never is).
template <class C>
size_t count_char(const C* text, C c) noexcept {
  size_t count = 0;
  for (TextWalker<C> w(text); !w.at_end(); w.next())
    if (w.is(c)) ++count;
  return count;
}

// Position (units) of the first character equal to c; the length of text when
// there is none.
template <class C>
size_t find_char(const C* text, C c) noexcept {
  TextWalker<C> w(text);
  while (!w.at_end() && !w.is(c)) w.next();
  return w.pos();
}

// Where a quote-aware scan stopped and how many units it copied.
struct ScanStop {
  size_t position;
  size_t copied;
};

// The scan behind the delimiter-bounded copies. Passes run while the position is
// before the terminator and below `limit`. In each pass, with `quoted`, a double
// quote switches the in-quotes state and is skipped, and the character reached
// after it is not examined as a quote in that pass; the terminator stops, and so
// does `delimiter` outside quotes; any other character is copied. A double-byte
// character is copied only when both its bytes lie before `limit`. When `out` is
// not null the copied units are written there and terminated: it needs room for
// limit + 1 units (or the units before the stop plus one, if fewer). Never reads
// past the terminator of text.
template <class C>
ScanStop scan_until(const C* text, C delimiter, long long limit, bool quoted, C* out) noexcept {
  TextWalker<C> w(text);
  size_t copied = 0;
  bool in_quotes = false;
  while (!w.at_end() && static_cast<long long>(w.pos()) < limit) {
    if (quoted && w.is(C('"'))) {
      in_quotes = !in_quotes;
      w.next();
    }
    if (w.at_end()) break;
    if (!in_quotes && w.is(delimiter)) break;
    const size_t units = w.units();
    if (units > 1 && static_cast<long long>(w.pos() + units) > limit) break;
    if (out)
      for (size_t i = 0; i < units; ++i) out[copied + i] = w.ptr()[i];
    copied += units;
    w.next();
  }
  if (out) out[copied] = 0;
  return {w.pos(), copied};
}

// Copies text up to the delimiter (see scan_until) into buffer; returns the
// length copied. A negative limit gives the empty text and 0.
template <class C>
int copy_until(C* buffer, const C* text, C delimiter, int limit, bool quoted) noexcept {
  buffer[0] = 0;
  if (limit < 0) return 0;
  return static_cast<int>(scan_until<C>(text, delimiter, limit, quoted, buffer).copied);
}

// Copies what follows the place where the scan of copy_until stops: the text
// from one character after that place to its end, bounded by `limit` as the
// capacity of buffer (a remainder that does not fit gives the empty text).
// When the scan stops at the terminator (no delimiter outside quotes) there is
// nothing after it and buffer gets the empty text. A limit below 1 leaves no
// room at all: buffer is not touched and the result is 0.
template <class C>
int copy_after(C* buffer, const C* text, C delimiter, int limit, bool quoted) noexcept {
  if (limit < 1) return 0;
  const C* stop = text + scan_until<C>(text, delimiter, limit, quoted, nullptr).position;
  const C* rest = *stop ? stop + char_units(stop) : stop;
  if (!copy_text(buffer, limit, rest)) return 0;
  return static_cast<int>(text_length(buffer));
}

// Copies the first `length` units of text into a zero-filled buffer of
// `capacity` units and terminates it at `length` (a shorter text leaves zeros up
// to there); returns `length`. Refused with 0, buffer untouched, for a null
// pointer, a length or capacity below 1, or a length not below the capacity.
inline int copy_length(const WCHAR* text, WCHAR* buffer, int length, int capacity) noexcept {
  if (!text || !buffer || length < 1 || capacity < 1 || length >= capacity) return 0;
  for (int i = 0; i < capacity; ++i) buffer[i] = 0;
  for (int i = 0; i < length && text[i]; ++i) buffer[i] = text[i];
  return length;
}

}  // namespace qz
