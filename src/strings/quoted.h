// Quoted texts: extracting the text between two markers, and enclosing a text in
// double quotes or removing them.
#pragma once

#include "frame/text.h"
#include "runtime/bounded.h"
#include "strings/counting_copy.h"

namespace qz {

// The first place in text where the whole marker stands, or null. An empty
// marker is never found.
inline const WCHAR* find_marker(const WCHAR* text, const WCHAR* marker) noexcept {
  if (!*marker) return nullptr;
  for (const WCHAR* p = text; *p; ++p) {
    size_t i = 0;
    while (marker[i] && p[i] == marker[i]) ++i;
    if (!marker[i]) return p;
  }
  return nullptr;
}

// The text between the first `opening` marker and the first `closing` marker
// after it, copied into buffer, which is zero-filled over `capacity` first.
// Returns its length; 0 (buffer all zeros) when a marker is missing or empty,
// when the markers enclose nothing, or when the enclosed text and its terminator
// do not fit (it is never truncated). Null pointers or a capacity below 1 give 0
// with buffer untouched.
inline int get_quoted(const WCHAR* text, WCHAR* buffer, int capacity, const WCHAR* opening,
                      const WCHAR* closing) noexcept {
  if (!text || !buffer || !opening || !closing || capacity < 1) return 0;
  for (int i = 0; i < capacity; ++i) buffer[i] = 0;
  const WCHAR* open = find_marker(text, opening);
  if (!open) return 0;
  const WCHAR* start = open + text_length(opening);
  const WCHAR* close = find_marker(start, closing);
  if (!close) return 0;
  const size_t length = static_cast<size_t>(close - start);
  if (length >= static_cast<size_t>(capacity)) return 0;  // also keeps the count in int range
  return copy_length(start, buffer, static_cast<int>(length), capacity);
}

// The text as the working text of both quoting functions: itself when it fits in
// capacity with its terminator, else the empty text (the refused first copy).
template <class C>
const C* fitting_text(const C* text, int capacity) noexcept {
  static const C empty[1] = {0};
  size_t n = 0;
  while (text[n] && n < static_cast<size_t>(capacity)) ++n;
  return n < static_cast<size_t>(capacity) ? text : empty;
}

template <class C>
bool holds_quote(const C* text) noexcept {
  for (TextWalker<C> w(text); !w.at_end(); w.next())
    if (w.is(C('"'))) return true;
  return false;
}

// Encloses text in double quotes unless it holds one anywhere, in which case it
// is copied unchanged. A quoted text that does not fit gives the empty text; a
// text that does not fit at all is taken as the empty text, which gives two
// double quotes. Nothing is written at or past buffer[capacity].
template <class C>
void set_quotes(const C* text, C* buffer, int capacity) noexcept {
  if (capacity < 1) return;
  const C* work = fitting_text(text, capacity);
  if (holds_quote(work)) {
    copy_text(buffer, capacity, work);
    return;
  }
  const size_t n = text_length(work);
  if (n + 3 > static_cast<size_t>(capacity)) {
    buffer[0] = 0;
    return;
  }
  buffer[0] = C('"');
  for (size_t i = 0; i < n; ++i) buffer[1 + i] = work[i];
  buffer[n + 1] = C('"');
  buffer[n + 2] = 0;
}

// When text holds a double quote anywhere, copies it without its first and its
// last character (whole characters: a double-byte character is never halved);
// otherwise copies it unchanged. A text that does not fit in capacity gives the
// empty text.
template <class C>
void remove_quotes(const C* text, C* buffer, int capacity) noexcept {
  if (capacity < 1) return;
  const C* work = fitting_text(text, capacity);
  if (!holds_quote(work)) {
    copy_text(buffer, capacity, work);
    return;
  }
  TextWalker<C> w(work);
  const size_t first = w.units();
  size_t last_start = 0;
  for (; !w.at_end(); w.next()) last_start = w.pos();
  if (last_start < first) {  // one character only
    buffer[0] = 0;
    return;
  }
  copy_units(buffer, capacity, work + first, last_start - first);
}

}  // namespace qz
