// Hexadecimal texts in six notations: digits only, 0x, x, H suffix, $ and #.

#include "frame/text.h"
#include "runtime/literal.h"
#include "runtime/format.h"
#include "runtime/numbers.h"

namespace qz {
namespace {

// The digits are at most 32 (the widest width) and the notation 2 characters.
constexpr size_t kDigitsRoom = 33;
constexpr size_t kHexTextRoom = 35;

// Writes value in lower-case hex digits, zero-padded to `width` digits (0: no
// padding, at most 32), in notation `style` (0 digits only, 1 0x, 2 x, 3 H
// suffix, 4 $, 5 #) into buffer; 1, or 0 with buffer untouched for a width or a
// style out of range.
template <class C>
int print_hex(DWORD value, C* buffer, int width, int style) noexcept {
  if (width < 0 || width > 32 || style < 0 || style > 5) return 0;
  C digits[kDigitsRoom];
  if (width >= 1) {
    C pattern[8];
    format(pattern, sizeof pattern / sizeof pattern[0], literal<C>("%%0%dx").text, width);
    format(digits, kDigitsRoom, pattern, static_cast<unsigned>(value));
  } else {
    format(digits, kDigitsRoom, literal<C>("%x").text, static_cast<unsigned>(value));
  }
  static constexpr auto plain = literal<C>("%s");
  static constexpr auto zero_x = literal<C>("0x%s");
  static constexpr auto x = literal<C>("x%s");
  static constexpr auto h_suffix = literal<C>("%sH");
  static constexpr auto dollar = literal<C>("$%s");
  static constexpr auto hash = literal<C>("#%s");
  static const C* const notations[] = {plain.text, zero_x.text, x.text, h_suffix.text, dollar.text, hash.text};
  format(buffer, kHexTextRoom, notations[style], static_cast<const C*>(digits));
  return 1;
}

template <class C>
bool is_either(C c, char lower) noexcept {
  return c == C(lower) || c == C(lower - 'a' + 'A');
}

// Reads text in any notation with the base-16 reader; *valid is 1 when the
// reader took everything but the notation. The prefix is skipped and the
// suffix is where the reader must stop, which is the same as reading a copy
// without them.
template <class C>
int read_hex(const C* text, int* valid) noexcept {
  const C* start = text;
  const C* stop = nullptr;  // the suffix, or the terminator
  if (is_either(text[0], 'x')) {
    start = text + 1;
  } else if (text[0] == C('0') && is_either(text[1], 'x')) {
    // The reader takes the 0x itself.
  } else if (text[0] == C('$') || text[0] == C('#')) {
    start = text + 1;
  } else {
    // The last character, found walking from the start so that the trail byte
    // of a double-byte character is never taken for an h.
    size_t characters = 0;
    const C* last = text;
    TextWalker<C> w(text);
    for (; !w.at_end(); w.next()) {
      last = w.ptr();
      ++characters;
    }
    if (characters >= 2 && TextWalker<C>(last).units() == 1 && is_either(*last, 'h')) stop = last;
  }
  if (!stop) stop = start + text_length(start);
  const C* end = nullptr;
  const int32_t value = read_long(start, &end, 16);
  if (valid) *valid = end == stop ? 1 : 0;
  return value;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_HexStringA(DWORD value, char* buffer, int width, int style) {
  return qz::print_hex(value, buffer, width, style);
}

QZ_API int QZ_HexStringW(DWORD value, WCHAR* buffer, int width, int style) {
  return qz::print_hex(value, buffer, width, style);
}

QZ_API int QZ_StringHexA(const char* text, int* valid) { return qz::read_hex(text, valid); }

QZ_API int QZ_StringHexW(const WCHAR* text, int* valid) { return qz::read_hex(text, valid); }

}  // extern "C"
