// Fuzz target for numbers as text: numeric check, digit grouping, money amounts
// printed and read, hexadecimal texts, point and rectangle texts, byte swaps.
#include <climits>

#include "by_width.h"
#include "fuzz_support.h"

namespace {

using namespace qzfuzz;
using namespace qzwidth;

// Walks by character instead of by unit, so a character of two units fails even if one of its
// bytes looks like a digit. An empty text passes, so numeric_and_grouping expects is_numeric to
// return 1 for it.
template <class C>
bool all_digits(const C* text) {
  for (qz::TextWalker<C> w(text); !w.at_end(); w.next())
    if (w.units() != 1 || *w.ptr() < C('0') || *w.ptr() > C('9')) return false;
  return true;
}

// Compares unit by unit with 0x5A, so a wide unit must be exactly 0x005A. A block of no units
// counts as untouched, and a written 'Z' (0x5A) would go unnoticed.
template <class C>
bool untouched(const Block<C>& buffer) {
  for (size_t i = 0; i < buffer.count(); ++i)
    if (buffer.get()[i] != static_cast<C>(0x5A)) return false;
  return true;
}

// Works out the grouped length independently and holds string_set_delimiter to it, both when the
// text fits and when the call fails. The narrow variant is expected to refuse non-digits, while
// the wide one may group any text.
template <class C>
void numeric_and_grouping(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in, 200));
  const bool numeric = is_numeric(text.get()) == 1;
  QZ_FUZZ_CHECK(is_numeric(text.get()) == (all_digits(text.get()) ? 1 : 0));
  const C delimiter = in.ConsumeBool() ? C(',') : character<C>(in);
  // Half of the runs use small groups around the useful sizes, the others any int, so zero,
  // negative and huge groups are reached too.
  const int group = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-2, 6) : in.ConsumeIntegral<int>();
  const size_t length = text.length();
  // One delimiter goes between groups, never in front: 7 digits by 3 give 7 + 6 / 3 = 9
  // ("1,234,567"), 6 digits give 6 + 5 / 3 = 7 ("123,456"). The guards prevent a division by zero
  // and the wrap of length - 1 for an empty text.
  const size_t grouped = group > 0 && length > 0 ? length + (length - 1) / static_cast<size_t>(group) : length;
  const int cap = capacity(in, grouped + 1, -1);
  Block<C> buffer(cap);
  const int result = string_set_delimiter(text.get(), buffer.get(), cap, delimiter, group);
  QZ_FUZZ_CHECK(result >= -1);
  // A refusal comes before any write, so the buffer must still hold its fill, without even a
  // terminator.
  if (sizeof(C) == 1 && !numeric) {
    QZ_FUZZ_CHECK(result == -1);
    QZ_FUZZ_CHECK(untouched(buffer));
  }
  if (result >= 0) {
    QZ_FUZZ_CHECK(result < cap);
    // A zero delimiter would end the text at the first group, so the measured length could not
    // match the result.
    if (delimiter != 0) QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
    if (group > 0) QZ_FUZZ_CHECK(static_cast<size_t>(result) == grouped);
  } else if (cap >= 1 && group >= 1 && (sizeof(C) == 2 || numeric)) {
    // A failed grouping that got past the argument tests must leave an empty text, provided there
    // is room for the terminator.
    QZ_FUZZ_CHECK(buffer.get()[0] == 0);
  }
}

// Prints a value as a money amount and, when printed, reads it back.
template <class C, class T>
void amount(FuzzedDataProvider& in, int (*print)(T, C*, int), T (*read)(const C*)) {
  AllocationFailures failures(in);
  const T value = in.ConsumeIntegral<T>();
  // 27 units hold the longest amount: the 20 digits of the largest unsigned 64-bit value, 6 commas
  // and the terminator. The smallest signed one has 19 digits, 6 commas and a sign, which is 26 as
  // well.
  const int cap = capacity(in, 27, -1);
  Block<C> buffer(cap);
  const int result = print(value, buffer.get(), cap);
  QZ_FUZZ_CHECK(result >= -1);
  if (result >= 0) {
    QZ_FUZZ_CHECK(result < cap);
    QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
    // An empty result has nothing to read back, and a read whose allocation may fail need not
    // return the value.
    if (result > 0 && !failures.may_fail()) QZ_FUZZ_CHECK(read(buffer.get()) == value);
  }
  failures.check_released();
}

// The value read is ignored because arbitrary text has no expected amount; what is tested is that
// the reader gets through it and releases its memory.
template <class C, class T>
void read_amount(FuzzedDataProvider& in, T (*read)(const C*)) {
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in, 100));
  (void)read(text.get());
  failures.check_released();
}

template <class C>
void hexadecimal(FuzzedDataProvider& in) {
  const DWORD value = in.ConsumeIntegral<DWORD>();
  // Width and style both run past their accepted ends, so the refusals are exercised too.
  const int width = in.ConsumeIntegralInRange<int>(-2, 40);
  const int style = in.ConsumeIntegralInRange<int>(-1, 7);
  Block<C> buffer(35);  // the size the function asks for
  const int result = hex_string(value, buffer.get(), width, style);
  // Repeats the limits hex_string accepts; a change to those limits must be made here as well.
  const bool in_range = width >= 0 && width <= 32 && style >= 0 && style <= 5;
  QZ_FUZZ_CHECK(result == (in_range ? 1 : 0));
  if (!in_range) {
    QZ_FUZZ_CHECK(untouched(buffer));
    return;
  }
  QZ_FUZZ_CHECK(buffer.terminated());
  // Every notation reads back as the value (strtol's range: up to 0x7FFFFFFF).
  if (value <= 0x7FFFFFFFu) {
    // Starts at a value that is neither answer, so a flag that was never set fails the check.
    int valid = -1;
    // This holds for each accepted width, 0 included, so a width too small for the value must not
    // cut digits: 0x12345 at width 2 still has to read back as 0x12345.
    QZ_FUZZ_CHECK(string_hex(buffer.get(), &valid) == static_cast<int>(value));
    QZ_FUZZ_CHECK(valid == 1);
  }
}

template <class C>
void read_hexadecimal(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in, 60));
  int valid = -1;
  (void)string_hex(text.get(), &valid);
  QZ_FUZZ_CHECK(valid == 0 || valid == 1);
}

// Separators with which a written point or rectangle reads back as itself.
template <class C>
C plain_separator(FuzzedDataProvider& in) {
  // None of these is a digit, sign or blank, so a separator cannot be taken for part of a number.
  static const char separators[] = {',', ';', '/', ':', '|', '*', 'x'};
  return C(in.PickValueInArray(separators));
}

template <class C>
void points(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const bool plain = in.ConsumeBool();
  const C separator = plain ? plain_separator<C>(in) : character<C>(in);
  // A braced list is evaluated from left to right, so the same input bytes give the same x and y
  // with any compiler.
  POINT point{in.ConsumeIntegral<LONG>(), in.ConsumeIntegral<LONG>()};
  // INT32_MIN prints as "-2147483648", 11 units, the longest a coordinate gets. Two of them, two
  // units for the separator and the terminator make the 25 below.
  if (in.ConsumeBool()) point.x = point.y = INT32_MIN;
  Block<C> text(25);  // the longest point text and its terminator
  const int written = point_string(&point, text.get(), separator);
  QZ_FUZZ_CHECK(text.terminated());
  // A terminator as separator ends the text early.
  if (separator != 0) QZ_FUZZ_CHECK(written < 0 || qz::text_length(text.get()) == static_cast<size_t>(written));
  // Recognisable start values show whether a refused read left the point alone.
  POINT back{12345, 54321};
  const int read = string_point(text.get(), &back, separator);
  QZ_FUZZ_CHECK(read == 0 || read == 1);
  // Only a plain separator promises a round trip; an arbitrary one may be a digit, a minus or a
  // terminator.
  if (plain && !failures.may_fail()) QZ_FUZZ_CHECK(read == 1 && back.x == point.x && back.y == point.y);
  if (read == 0) QZ_FUZZ_CHECK(back.x == 12345 && back.y == 54321);
  failures.check_released();
}

template <class C>
void rectangles(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const bool plain = in.ConsumeBool();
  const C separator = plain ? plain_separator<C>(in) : character<C>(in);
  RECT rect{in.ConsumeIntegral<LONG>(), in.ConsumeIntegral<LONG>(), in.ConsumeIntegral<LONG>(),
            in.ConsumeIntegral<LONG>()};
  if (in.ConsumeBool()) rect.left = rect.top = rect.right = rect.bottom = INT32_MIN;
  // Four numbers of up to 11 units, three separators of up to two units and the terminator: 44 + 6
  // + 1 = 51.
  Block<C> text(51);  // the longest rectangle text and its terminator
  const int written = rect_string(&rect, text.get(), separator);
  QZ_FUZZ_CHECK(text.terminated());
  // A terminator as separator ends the text early.
  if (separator != 0) QZ_FUZZ_CHECK(written < 0 || qz::text_length(text.get()) == static_cast<size_t>(written));
  RECT back{1, 2, 3, 4};
  const int read = string_rect(text.get(), &back, separator);
  QZ_FUZZ_CHECK(read == 0 || read == 1);
  if (plain && !failures.may_fail())
    QZ_FUZZ_CHECK(read == 1 && back.left == rect.left && back.top == rect.top && back.right == rect.right &&
                  back.bottom == rect.bottom);
  // A read that fails at a later number must not have stored the earlier ones.
  if (read == 0) QZ_FUZZ_CHECK(back.left == 1 && back.top == 2 && back.right == 3 && back.bottom == 4);
  failures.check_released();
}

// Reading any text as a point or a rectangle.
template <class C>
void read_shapes(FuzzedDataProvider& in) {
  // The same text goes through both readers, and each must either succeed or leave its target as
  // it was.
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in, 120));
  const C separator = in.ConsumeBool() ? C(',') : character<C>(in);
  POINT point{7, 8};
  const int p = string_point(text.get(), &point, separator);
  QZ_FUZZ_CHECK(p == 0 || p == 1);
  if (p == 0) QZ_FUZZ_CHECK(point.x == 7 && point.y == 8);
  RECT rect{1, 2, 3, 4};
  const int r = string_rect(text.get(), &rect, separator);
  QZ_FUZZ_CHECK(r == 0 || r == 1);
  if (r == 0) QZ_FUZZ_CHECK(rect.left == 1 && rect.top == 2 && rect.right == 3 && rect.bottom == 4);
  failures.check_released();
}

// On ASCII texts the narrow and the wide twin read and write alike.
void twins(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const AsciiTwins t = ascii_twins(in, 80);
  const Text<char> a(t.narrow);
  const Text<WCHAR> w(t.wide);
  // Masking to 7 bits keeps the separator in ASCII, so the cast to WCHAR gives the same character.
  const char c = static_cast<char>(character<char>(in) & 0x7F);
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: {
      QZ_FUZZ_CHECK(QZ_IsNumericA(a) == QZ_IsNumericW(w));
      if (!QZ_IsNumericA(a)) return;  // the narrow grouping refuses it
      const int group = in.ConsumeIntegralInRange<int>(-1, 5);
      // Groups of one need the most room: n digits and n - 1 delimiters. Three digits give
      // "1,2,3", 5 units and a terminator, within 2 * 3 + 1 = 7.
      const int cap = capacity(in, 2 * a.length() + 1, 1);
      Block<char> ba(cap);
      Block<WCHAR> bw(cap);
      QZ_FUZZ_CHECK(QZ_StringSetDelimiterA(a, ba.get(), cap, c, group) ==
                    QZ_StringSetDelimiterW(w, bw.get(), cap, static_cast<WCHAR>(c), group));
      if (group >= 1) QZ_FUZZ_CHECK(same_text(ba.get(), bw.get(), static_cast<size_t>(cap)));
      break;
    }
    case 1: {
      int va = -1, vw = -1;
      QZ_FUZZ_CHECK(QZ_StringHexA(a, &va) == QZ_StringHexW(w, &vw) && va == vw);
      break;
    }
    case 2: {
      // Each twin makes its own calls, so a failed allocation could hit one and not the other; the
      // results are then not comparable.
      if (failures.may_fail()) break;
      POINT pa{1, 2}, pw{1, 2};
      QZ_FUZZ_CHECK(QZ_StringPointA(a, &pa, c) == QZ_StringPointW(w, &pw, static_cast<WCHAR>(c)));
      // Also holds when both twins refuse the text, since both points start with the same values.
      QZ_FUZZ_CHECK(pa.x == pw.x && pa.y == pw.y);
      RECT ra{1, 2, 3, 4}, rw{1, 2, 3, 4};
      QZ_FUZZ_CHECK(QZ_StringRectA(a, &ra, c) == QZ_StringRectW(w, &rw, static_cast<WCHAR>(c)));
      QZ_FUZZ_CHECK(ra.left == rw.left && ra.top == rw.top && ra.right == rw.right && ra.bottom == rw.bottom);
      break;
    }
    case 3: {
      if (failures.may_fail()) break;
      QZ_FUZZ_CHECK(QZ_StringCoinageIntA(a) == QZ_StringCoinageIntW(w));
      QZ_FUZZ_CHECK(QZ_StringCoinageDWordA(a) == QZ_StringCoinageDWordW(w));
      QZ_FUZZ_CHECK(QZ_StringCoinageLongLongA(a) == QZ_StringCoinageLongLongW(w));
      QZ_FUZZ_CHECK(QZ_StringCoinageULongLongA(a) == QZ_StringCoinageULongLongW(w));
      break;
    }
    default: {
      const DWORD value = in.ConsumeIntegral<DWORD>();
      const int width = in.ConsumeIntegralInRange<int>(0, 32), style = in.ConsumeIntegralInRange<int>(0, 5);
      Block<char> ba(35);
      Block<WCHAR> bw(35);
      QZ_FUZZ_CHECK(QZ_HexStringA(value, ba.get(), width, style) == QZ_HexStringW(value, bw.get(), width, style));
      QZ_FUZZ_CHECK(same_text(ba.get(), bw.get(), 35));
      break;
    }
  }
  failures.check_released();
}

// A text of whole Shift-JIS characters reads as its UTF-16 twin: a double-byte
// character is never a digit, sign, comma, blank or separator.
void shift_jis_twins(FuzzedDataProvider& in) {
  // No allocation failures are set up here, so the amounts, points and rectangles are compared
  // unconditionally.
  const SjisTwins t = sjis_twins(in, 60);
  const Text<char> a(t.narrow);
  const Text<WCHAR> w(t.wide);
  const char c = in.ConsumeBool() ? ',' : static_cast<char>(character<char>(in) & 0x7F);
  QZ_FUZZ_CHECK(QZ_IsNumericA(a) == QZ_IsNumericW(w));
  int va = -1, vw = -1;
  QZ_FUZZ_CHECK(QZ_StringHexA(a, &va) == QZ_StringHexW(w, &vw) && va == vw);
  QZ_FUZZ_CHECK(QZ_StringCoinageLongLongA(a) == QZ_StringCoinageLongLongW(w));
  POINT pa{1, 2}, pw{1, 2};
  QZ_FUZZ_CHECK(QZ_StringPointA(a, &pa, c) == QZ_StringPointW(w, &pw, static_cast<WCHAR>(c)));
  QZ_FUZZ_CHECK(pa.x == pw.x && pa.y == pw.y);
  RECT ra{1, 2, 3, 4}, rw{1, 2, 3, 4};
  QZ_FUZZ_CHECK(QZ_StringRectA(a, &ra, c) == QZ_StringRectW(w, &rw, static_cast<WCHAR>(c)));
  QZ_FUZZ_CHECK(ra.left == rw.left && ra.top == rw.top && ra.right == rw.right && ra.bottom == rw.bottom);
}

void swaps(FuzzedDataProvider& in) {
  const WORD w = in.ConsumeIntegral<WORD>();
  const DWORD d = in.ConsumeIntegral<DWORD>();
  QZ_FUZZ_CHECK(QZ_XChgWord(QZ_XChgWord(w)) == w);
  // The shifts work on a promoted int, so the cast has to drop the upper bits: 0x1234 gives 0x12 |
  // 0x123400 = 0x123412, cut to 0x3412.
  QZ_FUZZ_CHECK(QZ_XChgWord(w) == static_cast<WORD>((w >> 8) | (w << 8)));
  QZ_FUZZ_CHECK(QZ_XChgDWord(QZ_XChgDWord(d)) == d);
  // The top byte must arrive at the bottom: 0x12345678 has to end in 0x12. Together with the
  // double swap above, this also fixes where the bottom byte goes.
  QZ_FUZZ_CHECK((QZ_XChgDWord(d) & 0xFF) == (d >> 24));
}

}  // namespace

// The first number drawn picks the test and the rest of the input feeds it. Renumbering the cases
// or changing the range gives saved inputs another meaning. An empty input draws the minimum, 0,
// and runs the narrow grouping test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 32)) {
    case 0: numeric_and_grouping<char>(in); break;
    case 1: numeric_and_grouping<WCHAR>(in); break;
    case 2: amount<char, int>(in, QZ_CoinageStringIntA, QZ_StringCoinageIntA); break;
    case 3: amount<WCHAR, int>(in, QZ_CoinageStringIntW, QZ_StringCoinageIntW); break;
    case 4: amount<char, DWORD>(in, QZ_CoinageStringDWordA, QZ_StringCoinageDWordA); break;
    case 5: amount<WCHAR, DWORD>(in, QZ_CoinageStringDWordW, QZ_StringCoinageDWordW); break;
    case 6: amount<char, LONGLONG>(in, QZ_CoinageStringLongLongA, QZ_StringCoinageLongLongA); break;
    case 7: amount<WCHAR, LONGLONG>(in, QZ_CoinageStringLongLongW, QZ_StringCoinageLongLongW); break;
    case 8: amount<char, ULONGLONG>(in, QZ_CoinageStringULongLongA, QZ_StringCoinageULongLongA); break;
    case 9: amount<WCHAR, ULONGLONG>(in, QZ_CoinageStringULongLongW, QZ_StringCoinageULongLongW); break;
    case 10: read_amount<char, int>(in, QZ_StringCoinageIntA); break;
    case 11: read_amount<WCHAR, int>(in, QZ_StringCoinageIntW); break;
    case 12: read_amount<char, DWORD>(in, QZ_StringCoinageDWordA); break;
    case 13: read_amount<WCHAR, DWORD>(in, QZ_StringCoinageDWordW); break;
    case 14: read_amount<char, LONGLONG>(in, QZ_StringCoinageLongLongA); break;
    case 15: read_amount<WCHAR, LONGLONG>(in, QZ_StringCoinageLongLongW); break;
    case 16: read_amount<char, ULONGLONG>(in, QZ_StringCoinageULongLongA); break;
    case 17: read_amount<WCHAR, ULONGLONG>(in, QZ_StringCoinageULongLongW); break;
    case 18: hexadecimal<char>(in); break;
    case 19: hexadecimal<WCHAR>(in); break;
    case 20: read_hexadecimal<char>(in); break;
    case 21: read_hexadecimal<WCHAR>(in); break;
    case 22: points<char>(in); break;
    case 23: points<WCHAR>(in); break;
    case 24: rectangles<char>(in); break;
    case 25: rectangles<WCHAR>(in); break;
    case 26: read_shapes<char>(in); break;
    case 27: read_shapes<WCHAR>(in); break;
    case 28: swaps(in); break;
    // Three selector values lead to the twins test, which has five branches of its own to share
    // them among.
    case 29:
    case 30:
    case 31: twins(in); break;
    default: shift_jis_twins(in); break;
  }
  return 0;
}
