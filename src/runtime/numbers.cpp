// The number readers and printers of numbers.h.
#include "runtime/numbers.h"

#include <cstddef>

namespace qz {
namespace {

template <class C>
bool is_blank(C c) noexcept {
  // The range test covers codes 9 to 13, tab to carriage return, without a locale lookup.
  return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

// Value of c as a digit of any radix up to 36, or 99 when it is none.
template <class C>
unsigned digit_value(C c) noexcept {
  if (c >= C('0') && c <= C('9')) return static_cast<unsigned>(c - C('0'));
  if (c >= C('a') && c <= C('z')) return static_cast<unsigned>(c - C('a')) + 10;
  if (c >= C('A') && c <= C('Z')) return static_cast<unsigned>(c - C('A')) + 10;
  // 99 lies above every radix up to 36, so the digit loop in read_digits also ends on the
  // terminator, with no separate test for it.
  return 99;
}

// The start of a number: white space skipped, the sign taken.
template <class C>
const C* skip_blanks_and_sign(const C* p, bool* negative) noexcept {
  while (is_blank(*p)) ++p;
  *negative = false;
  if (*p == C('-')) {
    *negative = true;
    ++p;
  } else if (*p == C('+')) {
    // One sign at most is taken: "+-5" leaves p at the '-', no digit follows, and the readers give
    // 0.
    ++p;
  }
  return p;
}

// The digits of radix read at one position: their value (UINT64_MAX with
// overflow set when it is beyond the 64-bit range; every digit is still taken)
// and the position after the last digit.
template <class C>
struct Magnitude {
  uint64_t value = 0;
  bool overflow = false;
  // Tells "0" from a text without digits, since value is 0 for both.
  bool any_digit = false;
  const C* after = nullptr;
};

template <class C>
Magnitude<C> read_digits(const C* p, unsigned radix) noexcept {
  Magnitude<C> m;
  for (unsigned d; (d = digit_value(*p)) < radix; ++p) {
    m.any_digit = true;
    if (m.overflow) continue;
    // Tests before multiplying, because the product itself could wrap. In radix 10 with value
    // 1844674407370955161, a next digit 5 passes and gives exactly UINT64_MAX, while 6 lowers the
    // quotient to ...160 and sets overflow.
    if (m.value > (UINT64_MAX - d) / radix) {
      m.overflow = true;
      m.value = UINT64_MAX;
    } else {
      m.value = m.value * radix + d;
    }
  }
  m.after = p;
  return m;
}

// Applies the sign to a magnitude and clamps it to [-max - 1, max].
template <class C>
int64_t clamp_signed(const Magnitude<C>& m, bool negative, uint64_t max) noexcept {
  if (negative) {
    // The lower bound is reached by clamping: "-2147483648" has magnitude 2147483648, above max
    // 2147483647, and gives -2147483647 - 1. The negation below therefore only sees magnitudes up
    // to max, which fit the signed type.
    if (m.overflow || m.value > max) return -static_cast<int64_t>(max) - 1;
    return -static_cast<int64_t>(m.value);
  }
  if (m.overflow || m.value > max) return static_cast<int64_t>(max);
  return static_cast<int64_t>(m.value);
}

}  // namespace

template <class C>
int32_t read_int32(const C* text) noexcept {
  bool negative;
  const C* p = skip_blanks_and_sign(text, &negative);
  return static_cast<int32_t>(clamp_signed(read_digits(p, 10u), negative, INT32_MAX));
}

template <class C>
int64_t read_int64(const C* text) noexcept {
  bool negative;
  const C* p = skip_blanks_and_sign(text, &negative);
  return clamp_signed(read_digits(p, 10u), negative, INT64_MAX);
}

template <class C>
uint64_t read_uint64(const C* text) noexcept {
  bool negative;
  const C* p = skip_blanks_and_sign(text, &negative);
  Magnitude<C> m = read_digits(p, 10u);
  // Comes before the sign, since negating the saturated UINT64_MAX would give 1.
  if (m.overflow) return UINT64_MAX;
  return negative ? 0 - m.value : m.value;
}

template <class C>
int32_t read_long(const C* text, const C** end, int base) noexcept {
  // Set first so that both early returns, for a bad base and for no digit, leave *end at text,
  // before any blanks or sign.
  if (end) *end = text;
  if (base < 0 || base == 1 || base > 36) return 0;
  bool negative;
  const C* p = skip_blanks_and_sign(text, &negative);
  // p[1] is read only after p[0] is known to be '0', so an empty rest is not read past its
  // terminator.
  const bool prefixed = p[0] == C('0') && (p[1] == C('x') || p[1] == C('X'));
  // For octal the leading 0 stays in place and counts as a digit, so "0" alone still reads as a
  // number.
  if (base == 0) base = prefixed ? 16 : (p[0] == C('0') ? 8 : 10);
  // Follows the choice of base, so a prefix found with base 0 is skipped too. With base 36 it is
  // not skipped: the 'x' is then the digit 33.
  if (base == 16 && prefixed) p += 2;
  Magnitude<C> m = read_digits(p, static_cast<unsigned>(base));
  if (!m.any_digit) return 0;
  if (end) *end = m.after;
  return static_cast<int32_t>(clamp_signed(m, negative, INT32_MAX));
}

namespace {

// Writes sign and the digits of magnitude; see print_uint64.
template <class C>
int print_digits(bool negative, uint64_t magnitude, C* buffer, int capacity, unsigned radix) noexcept {
  if (capacity < 1) return -1;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return -1;
  }
  // 64 places hold the longest case, UINT64_MAX in radix 2; sign and terminator go straight to
  // buffer.
  char reversed[64];
  int n = 0;
  // The body runs at least once, so 0 prints as "0". Digits come out lowest first and are copied
  // backwards below.
  do {
    reversed[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  const int length = n + (negative ? 1 : 0);
  // Equality is refused too, because the terminator needs a unit: "-5" has length 2 and needs
  // capacity 3.
  if (length >= capacity) {
    buffer[0] = 0;
    return -1;
  }
  int i = 0;
  if (negative) buffer[i++] = C('-');
  while (n > 0) buffer[i++] = static_cast<C>(reversed[--n]);
  buffer[i] = 0;
  return length;
}

}  // namespace

template <class C>
int print_int64(int64_t value, C* buffer, int capacity) noexcept {
  const bool negative = value < 0;
  // Negates in unsigned arithmetic, because -INT64_MIN does not fit int64_t; here it becomes 2^63.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return print_digits(negative, magnitude, buffer, capacity, 10);
}

template <class C>
int print_uint64(uint64_t value, C* buffer, int capacity, int radix) noexcept {
  // A negative radix becomes 0, which print_digits refuses with the empty text.
  return print_digits(false, value, buffer, capacity, radix < 0 ? 0u : static_cast<unsigned>(radix));
}

// The template bodies are visible only in this source file, so a new function declared in
// numbers.h needs its line here to link for both widths.
#define QZ_INSTANTIATE_NUMBERS(C)                                               \
  template int32_t read_int32<C>(const C*) noexcept;                            \
  template int64_t read_int64<C>(const C*) noexcept;                            \
  template uint64_t read_uint64<C>(const C*) noexcept;                          \
  template int32_t read_long<C>(const C*, const C**, int) noexcept;             \
  template int print_int64<C>(int64_t, C*, int) noexcept;                       \
  template int print_uint64<C>(uint64_t, C*, int, int) noexcept;

QZ_INSTANTIATE_NUMBERS(char)
QZ_INSTANTIATE_NUMBERS(WCHAR)

}  // namespace qz
