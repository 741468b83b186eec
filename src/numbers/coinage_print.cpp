// Money amounts: an integer printed in decimal and grouped by three with commas.
#include <cstdint>

#include "numbers/digit_grouping.h"
#include "runtime/numbers.h"

namespace qz {
namespace {

// The decimal form of a value takes at most 20 characters and a sign, so a
// working text of this size behaves exactly as one of `capacity` elements.
constexpr int kDecimalRoom = 24;

// Groups the decimal form held in `decimal` (or refuses it when the print
// failed) into buffer; see group_digits for the results.
template <class C>
int group_amount(int printed, const C* decimal, C* buffer, int capacity) noexcept {
  if (capacity < 1) return -1;
  if (printed < 0) {
    // The decimal form alone does not fit: the amount is refused like a grouped
    // text that does not fit, rather than reported as an empty amount.
    buffer[0] = 0;
    return -1;
  }
  return group_digits(decimal, buffer, capacity, C(','), 3);
}

template <class C>
int print_unsigned_amount(uint64_t value, C* buffer, int capacity) noexcept {
  C decimal[kDecimalRoom];
  const int printed = print_uint64(value, decimal, capacity < kDecimalRoom ? capacity : kDecimalRoom);
  return group_amount(printed, decimal, buffer, capacity);
}

// A signed value. The narrow variant refuses a negative one (its text is not
// numeric) and leaves buffer as it was, whatever the capacity. The wide variant
// writes the minus sign before the grouped digits of the magnitude (-123,456,
// never -,123,456); the amount must fit in `capacity` with its sign, as its
// decimal form must before grouping.
template <class C>
int print_signed_amount(int64_t value, C* buffer, int capacity) noexcept {
  if (value >= 0) return print_unsigned_amount(static_cast<uint64_t>(value), buffer, capacity);
  if (sizeof(C) == 1) return -1;
  if (capacity < 1) return -1;
  const uint64_t magnitude = 0 - static_cast<uint64_t>(value);
  const int grouped = print_unsigned_amount(magnitude, buffer + 1, capacity - 1);
  if (grouped < 0) {
    buffer[0] = 0;
    return -1;
  }
  buffer[0] = C('-');
  return grouped + 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_CoinageStringIntA(int value, char* buffer, int capacity) {
  return qz::print_signed_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringIntW(int value, WCHAR* buffer, int capacity) {
  return qz::print_signed_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringDWordA(DWORD value, char* buffer, int capacity) {
  return qz::print_unsigned_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringDWordW(DWORD value, WCHAR* buffer, int capacity) {
  return qz::print_unsigned_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringLongLongA(LONGLONG value, char* buffer, int capacity) {
  return qz::print_signed_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringLongLongW(LONGLONG value, WCHAR* buffer, int capacity) {
  return qz::print_signed_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringULongLongA(ULONGLONG value, char* buffer, int capacity) {
  return qz::print_unsigned_amount(value, buffer, capacity);
}

QZ_API int QZ_CoinageStringULongLongW(ULONGLONG value, WCHAR* buffer, int capacity) {
  return qz::print_unsigned_amount(value, buffer, capacity);
}

}  // extern "C"
