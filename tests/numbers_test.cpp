// Numbers as text: numeric check, digit grouping and money amounts, hexadecimal
// texts, point and rectangle texts, byte swaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "by_width.h"
#include "frame/allocator.h"
#include "test_support.h"

namespace {

using qztest::GuardedBuffer;
using qztest::widen;

// Reads the buffer up to its first zero element, so it needs a terminator inside the buffer and
// says nothing about elements after it. The tests call it only where a text, perhaps empty, is
// expected; an untouched buffer is checked through its first element instead.
template <class C>
std::basic_string<C> contents(const GuardedBuffer<C>& buffer) {
  return std::basic_string<C>(buffer.get());
}

using namespace qzwidth;

// Holds no state: it exists so that each TYPED_TEST body is compiled once for char and once for
// WCHAR. One table row thereby checks both widths, with its narrow text converted by widen and its
// single characters by C(...).
template <class C>
class Numbers : public ::testing::Test {};
using CharTypes = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(Numbers, CharTypes);

// ---- Numeric check -------------------------------------------------------

struct NumericCase {
  const char* text;
  // Expected return value: 1 when the text holds nothing but ASCII digits, 0 otherwise.
  int result;
};

// The empty text counts as numeric, so a caller that needs at least one digit must check the
// length itself. Signs, blanks, points and grouping commas all refuse the text. "/" and ":" are
// the codes directly below '0' and directly above '9', which catches a range check that is off by
// one at either end.
const NumericCase kNumericCases[] = {
    {"", 1}, {"0123", 1}, {"9", 1}, {"12a", 0}, {"-1", 0}, {"+1", 0},
    {" 1", 0}, {"1 ", 0}, {"1.5", 0}, {"1,000", 0}, {"/", 0}, {":", 0},
};

TYPED_TEST(Numbers, IsNumeric) {
  using C = TypeParam;
  for (const auto& c : kNumericCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    EXPECT_EQ(is_numeric(text.get()), c.result) << c.text;
  }
}

TEST(NumbersNarrow, FullWidthDigitsAreNotNumeric) {
  EXPECT_EQ(QZ_IsNumericA("\x82\x4f\x82\x50"), 0);  // full-width 0 1
  // A valid first digit must not settle the answer: the check has to go on to the double-byte
  // character behind it.
  EXPECT_EQ(QZ_IsNumericA("1\x82\x4f"), 0);
  EXPECT_EQ(QZ_IsNumericW(WIDE("\uFF10\uFF11")), 0);
  EXPECT_EQ(QZ_IsNumericW(WIDE("\u0661")), 0);  // Arabic-Indic one
}

// ---- Digit grouping ------------------------------------------------------

struct GroupCase {
  const char* text;
  // Counted in elements including the terminator: "1,234,567" has 9 characters, so capacity 10
  // succeeds and capacity 9 gives -1.
  int capacity;
  char delimiter;
  // Digits per group, counted from the right end of the text: "12345678" by 4 gives "1234,5678".
  // Zero and negative groups are refused before the buffer is touched.
  int group;
  // An empty string differs from nullptr here. "" with result -1 means the call emptied the buffer
  // and then found the grouped text too long; nullptr means the arguments themselves were refused
  // and nothing was written.
  const char* grouped;  // nullptr: buffer untouched
  // Length of the grouped text without its terminator, or -1 on refusal. The empty text succeeds
  // with 0, so only a negative result means failure.
  int result;
};

// Texts of digits: both variants agree.
const GroupCase kGroupCases[] = {
    {"1234567", 16, ',', 3, "1,234,567", 9},
    {"123456", 16, ',', 3, "123,456", 7},
    {"12345", 16, ',', 3, "12,345", 6},
    {"1234", 16, ',', 3, "1,234", 5},
    {"123", 16, ',', 3, "123", 3},
    {"12", 16, ',', 3, "12", 2},
    {"1", 16, ',', 3, "1", 1},
    {"", 16, ',', 3, "", 0},
    {"12345678", 16, ',', 4, "1234,5678", 9},
    {"123", 16, ',', 1, "1,2,3", 5},
    {"123", 16, '.', 2, "1.23", 4},
    {"1234", 16, '\'', 8, "1234", 4},
    {"1234567", 10, ',', 3, "1,234,567", 9},
    {"1234567", 9, ',', 3, "", -1},
    {"1234567", 1, ',', 3, "", -1},
    {"", 1, ',', 3, "", 0},
    {"1", 1, ',', 3, "", -1},
    {"123", 16, ',', 0, nullptr, -1},
    {"123", 16, ',', -3, nullptr, -1},
    {"123", 16, ',', INT_MIN, nullptr, -1},
    {"123", 0, ',', 3, nullptr, -1},
    {"123", -7, ',', 3, nullptr, -1},
    {"", 16, ',', 0, nullptr, -1},
};

TYPED_TEST(Numbers, SetDelimiterGroupsDigits) {
  using C = TypeParam;
  for (const auto& c : kGroupCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // A negative capacity cannot size a buffer, so these rows get one of zero elements, while the
    // call below still receives the original value such as -7.
    GuardedBuffer<C> buffer(c.capacity > 0 ? c.capacity : 0);
    EXPECT_EQ(string_set_delimiter(text.get(), buffer.get(), c.capacity, C(c.delimiter), c.group), c.result)
        << c.text << " group " << c.group << " capacity " << c.capacity;
    if (c.grouped) {
      EXPECT_EQ(contents(buffer), widen<C>(c.grouped)) << c.text;
    } else if (c.capacity > 0) {
      // 0x5A is the value an element holds before anything is written to it. With a capacity of
      // zero or less there is no element to look at, and only the intact() check below applies.
      EXPECT_EQ(buffer[0], C(0x5A)) << c.text << ": buffer untouched";
    }
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
}

// Texts that are not digits: the wide variant groups them, the narrow one
// refuses them and leaves the buffer as it was.
struct AnyTextCase {
  const char* text;
  // Characters per group, counted from the right whatever they are. "-123" by 3 splits into "123"
  // and a leftover "-", giving "-,123" with length 5, while "-5" is shorter than a group and stays
  // whole.
  int group;
  const char* wide_grouped;
  int wide_result;
};

// The expected texts here belong to the wide variant only; for the narrow one each row expects -1
// and an untouched buffer.
const AnyTextCase kAnyTextCases[] = {
    {"abcdef", 3, "abc,def", 7},
    {"-5", 3, "-5", 2},
    // The sign is one more character of the leftmost group here (the amount
    // printers put it before the grouped digits instead).
    {"-123", 3, "-,123", 5},
    {"-1234", 3, "-1,234", 6},
    {" 12", 1, " ,1,2", 5},
};

TYPED_TEST(Numbers, SetDelimiterOnOtherTexts) {
  using C = TypeParam;
  for (const auto& c : kAnyTextCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    GuardedBuffer<C> buffer(16);
    const int result = string_set_delimiter(text.get(), buffer.get(), 16, C(','), c.group);
    // An ordinary if is enough, since both branches compile for either character type; the size of
    // C only selects which expectation applies.
    if (sizeof(C) == 1) {
      EXPECT_EQ(result, -1) << c.text;
      EXPECT_EQ(buffer[0], C(0x5A)) << c.text << ": buffer untouched";
    } else {
      EXPECT_EQ(result, c.wide_result) << c.text;
      EXPECT_EQ(contents(buffer), widen<C>(c.wide_grouped)) << c.text;
    }
    EXPECT_TRUE(buffer.intact());
  }
}

// "abcdef" by 3 needs 7 characters and a terminator, too much for 4 elements. The wide variant
// then leaves an empty text rather than the earlier content, so a caller cannot rely on the old
// buffer after -1.
TEST(NumbersWide, SetDelimiterEmptiesTheBufferFirst) {
  GuardedBuffer<WCHAR> buffer(4);
  EXPECT_EQ(QZ_StringSetDelimiterW(WIDE("abcdef"), buffer.get(), 4, WCHAR(','), 3), -1);
  EXPECT_EQ(buffer[0], WCHAR(0));
  // Four characters and one delimiter need 6 elements with the terminator, so 4 are too few here
  // and the 8 below suffice. Counting from the right leaves the first character alone before the
  // delimiter.
  EXPECT_EQ(QZ_StringSetDelimiterW(WIDE("\u3042\u3044\u3046\u3048"), buffer.get(), 4, WCHAR(0x3001), 3), -1);
  GuardedBuffer<WCHAR> wide(8);
  EXPECT_EQ(QZ_StringSetDelimiterW(WIDE("\u3042\u3044\u3046\u3048"), wide.get(), 8, WCHAR(0x3001), 3), 5);
  EXPECT_EQ(qztest::wstring(wide.get()), qztest::wstring(WIDE("\u3042\u3001\u3044\u3046\u3048")));
}

// Each of the three characters takes two bytes, and grouping by 1 would cut between them if the
// text were handled bytewise. The narrow variant refuses such text before it writes anything.
TEST(NumbersNarrow, SetDelimiterRefusesDoubleByteText) {
  GuardedBuffer<char> buffer(16);
  EXPECT_EQ(QZ_StringSetDelimiterA("\x82\x4f\x82\x50\x82\x51", buffer.get(), 16, ',', 1), -1);
  EXPECT_EQ(buffer[0], char(0x5A));
}

// Every capacity and group on a few texts: the result is -1 or the length of
// what the buffer holds, nothing is written past the capacity, and a grouped
// text holds the characters of the text in their order.
TYPED_TEST(Numbers, SetDelimiterAnyCapacityAndGroup) {
  using C = TypeParam;
  // None of these texts contains a '.', the delimiter used below. That lets the test remove every
  // '.' from the result and compare the rest with the source; a text added here must keep to this.
  const char* const texts[] = {"", "7", "1234567", "12345678901234567890", "-12", "a b", "\x82\xa0\x82\xa2"};
  for (const char* t : texts) {
    qztest::ExactText<C> text(widen<C>(t).c_str());
    const std::basic_string<C> source = widen<C>(t);
    // Runs from refused groups (-2 to 0) to groups longer than the longest text, which has 20
    // characters and then stays undivided.
    for (int group = -2; group <= 25; ++group) {
      // The longest result is the 20-digit text by 1: 20 digits and 19 delimiters, 40 elements
      // with the terminator. The upper bound of 45 therefore covers both the tight and the roomy
      // side for each text.
      for (int capacity = 1; capacity <= 45; ++capacity) {
        GuardedBuffer<C> buffer(capacity);
        const int result = string_set_delimiter(text.get(), buffer.get(), capacity, C('.'), group);
        ASSERT_TRUE(buffer.intact()) << t << " group " << group << " capacity " << capacity;
        if (result < 0) {
          ASSERT_EQ(result, -1);
          // A refusal may leave the buffer empty or untouched, depending on the width and the
          // reason, so its content is not compared here.
          continue;
        }
        const std::basic_string<C> grouped = contents(buffer);
        ASSERT_EQ(static_cast<size_t>(result), grouped.size());
        // Strictly less, because the terminator needs one element beyond the returned length.
        ASSERT_LT(result, capacity);
        std::basic_string<C> without;
        for (C c : grouped)
          if (c != C('.')) without += c;
        ASSERT_EQ(without, source) << t << " group " << group;
      }
    }
  }
}

// ---- Money amounts -------------------------------------------------------

struct AmountCase {
  const char* what;
  // A plain function pointer is enough because the lambdas capture nothing: the amount is written
  // into the lambda body. Rows for int, DWORD and 64-bit functions can therefore share one table.
  int (*narrow)(char*, int);
  int (*wide)(WCHAR*, int);
  int capacity;
  const char* wide_text;
  // Length with sign and delimiters but without the terminator, or -1. For INT_MIN this is 10
  // digits, 3 commas and the sign: 14, so capacity 15 succeeds and 14 does not.
  int wide_result;
  // The narrow functions refuse negative amounts and leave the buffer alone, hence nullptr in
  // those rows. A positive amount that does not fit leaves an empty text instead, given here as
  // "".
  const char* narrow_text;  // nullptr: buffer untouched
  int narrow_result;
};

// Expands to the first three members of an AmountCase: the label, the narrow call and the wide
// call. The label keeps the argument as it is spelled, so a failure names INT_MIN rather than its
// number, and pasting A or W onto the function name keeps both calls on the same amount.
#define AMOUNT(function, value)                                                      \
  #function "(" #value ")", [](char* b, int c) { return function##A(value, b, c); }, \
      [](WCHAR* b, int c) { return function##W(value, b, c); }

// Many rows come in pairs around the smallest capacity that works: -123456 prints as 8 characters,
// so 9 elements succeed and 8 fail. INT_MIN and INT64_MIN are included because their magnitudes do
// not fit the positive range of their own type, so a plain negation before grouping would
// overflow.
const AmountCase kAmountCases[] = {
    {AMOUNT(QZ_CoinageStringInt, 1234567), 16, "1,234,567", 9, "1,234,567", 9},
    {AMOUNT(QZ_CoinageStringInt, 1234567), 10, "1,234,567", 9, "1,234,567", 9},
    {AMOUNT(QZ_CoinageStringInt, 1234567), 9, "", -1, "", -1},
    // The decimal form alone (8 elements) does not fit: refused too.
    {AMOUNT(QZ_CoinageStringInt, 1234567), 7, "", -1, "", -1},
    {AMOUNT(QZ_CoinageStringInt, 0), 16, "0", 1, "0", 1},
    {AMOUNT(QZ_CoinageStringInt, 0), 2, "0", 1, "0", 1},
    {AMOUNT(QZ_CoinageStringInt, 0), 1, "", -1, "", -1},
    {AMOUNT(QZ_CoinageStringInt, 999), 4, "999", 3, "999", 3},
    {AMOUNT(QZ_CoinageStringInt, 1000), 6, "1,000", 5, "1,000", 5},
    {AMOUNT(QZ_CoinageStringInt, INT_MAX), 16, "2,147,483,647", 13, "2,147,483,647", 13},
    // Wide negative amounts: the sign stands before the grouped digits.
    {AMOUNT(QZ_CoinageStringInt, -5), 16, "-5", 2, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123), 16, "-123", 4, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123), 5, "-123", 4, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123), 4, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -1000), 7, "-1,000", 6, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123456), 16, "-123,456", 8, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123456), 9, "-123,456", 8, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -123456), 8, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -1234567), 16, "-1,234,567", 10, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, INT_MIN), 16, "-2,147,483,648", 14, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, INT_MIN), 15, "-2,147,483,648", 14, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, INT_MIN), 14, "", -1, nullptr, -1},
    // A negative value whose decimal form does not fit: the narrow buffer still
    // stays as it was.
    {AMOUNT(QZ_CoinageStringInt, -123456), 5, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringInt, -5), 2, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringDWord, 4294967295u), 14, "4,294,967,295", 13, "4,294,967,295", 13},
    {AMOUNT(QZ_CoinageStringDWord, 4294967295u), 13, "", -1, "", -1},
    {AMOUNT(QZ_CoinageStringDWord, 0u), 2, "0", 1, "0", 1},
    {AMOUNT(QZ_CoinageStringLongLong, 0LL), 16, "0", 1, "0", 1},
    {AMOUNT(QZ_CoinageStringLongLong, INT64_MAX), 26, "9,223,372,036,854,775,807", 25, "9,223,372,036,854,775,807", 25},
    {AMOUNT(QZ_CoinageStringLongLong, INT64_MIN), 27, "-9,223,372,036,854,775,808", 26, nullptr, -1},
    {AMOUNT(QZ_CoinageStringLongLong, INT64_MIN), 26, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringLongLong, INT64_MIN), 20, "", -1, nullptr, -1},
    {AMOUNT(QZ_CoinageStringLongLong, -1LL), 16, "-1", 2, nullptr, -1},
    {AMOUNT(QZ_CoinageStringLongLong, -999999LL), 16, "-999,999", 8, nullptr, -1},
    {AMOUNT(QZ_CoinageStringLongLong, -1000000LL), 16, "-1,000,000", 10, nullptr, -1},
    {AMOUNT(QZ_CoinageStringULongLong, UINT64_MAX), 27, "18,446,744,073,709,551,615", 26, "18,446,744,073,709,551,615", 26},
    {AMOUNT(QZ_CoinageStringULongLong, UINT64_MAX), 26, "", -1, "", -1},
    {AMOUNT(QZ_CoinageStringULongLong, UINT64_MAX), 20, "", -1, "", -1},
    {AMOUNT(QZ_CoinageStringULongLong, 1000000ULL), 10, "1,000,000", 9, "1,000,000", 9},
};

TEST(Amounts, PrintGroupedByThree) {
  for (const auto& c : kAmountCases) {
    // Both buffers get exactly the capacity passed to the call, so writing even one element too
    // many counts as damage in intact().
    GuardedBuffer<char> narrow(c.capacity);
    EXPECT_EQ(c.narrow(narrow.get(), c.capacity), c.narrow_result) << c.what << " capacity " << c.capacity;
    if (c.narrow_text) {
      EXPECT_EQ(contents(narrow), c.narrow_text) << c.what << " capacity " << c.capacity;
    } else {
      EXPECT_EQ(narrow[0], char(0x5A)) << c.what << ": buffer untouched";
    }
    EXPECT_TRUE(narrow.intact()) << c.what;

    GuardedBuffer<WCHAR> wide(c.capacity);
    EXPECT_EQ(c.wide(wide.get(), c.capacity), c.wide_result) << c.what << " capacity " << c.capacity;
    // The wide functions have no untouched case in this table: a refusal leaves an empty text, so
    // wide_text is set in each row and needs no test for nullptr.
    EXPECT_EQ(contents(wide), widen<WCHAR>(c.wide_text)) << c.what << " capacity " << c.capacity;
    EXPECT_TRUE(wide.intact()) << c.what;
  }
}

// A grouped amount fits exactly when the capacity exceeds its length.
TEST(Amounts, EveryCapacity) {
  const struct {
    int (*wide)(WCHAR*, int);
    // Length without the terminator. INT64_MIN has 19 digits, 6 commas and a sign, UINT64_MAX has
    // 20 digits and 6 commas, so both come to 26.
    int length;
  } cases[] = {
      {[](WCHAR* b, int c) { return QZ_CoinageStringLongLongW(INT64_MIN, b, c); }, 26},
      {[](WCHAR* b, int c) { return QZ_CoinageStringULongLongW(UINT64_MAX, b, c); }, 26},
      {[](WCHAR* b, int c) { return QZ_CoinageStringIntW(-100, b, c); }, 4},
      {[](WCHAR* b, int c) { return QZ_CoinageStringIntW(INT_MIN, b, c); }, 14},
      {[](WCHAR* b, int c) { return QZ_CoinageStringDWordW(1000u, b, c); }, 5},
  };
  for (const auto& c : cases) {
    for (int capacity = 1; capacity <= 40; ++capacity) {
      GuardedBuffer<WCHAR> buffer(capacity);
      EXPECT_EQ(c.wide(buffer.get(), capacity), capacity > c.length ? c.length : -1) << capacity;
      // Element 0 exists because the capacities start at 1. On refusal it must be the terminator,
      // not the start of a cut-off amount.
      if (capacity <= c.length) EXPECT_EQ(buffer[0], WCHAR(0));
      EXPECT_TRUE(buffer.intact());
    }
  }
}

// With no elements to write to, even the terminator that empties the buffer on other refusals
// would land outside it. The capacity must therefore be checked before the buffer is emptied, and
// negative values must be refused like zero.
TEST(Amounts, NoCapacityWritesNothing) {
  for (int capacity : {0, -1, INT_MIN}) {
    GuardedBuffer<char> narrow(0);
    GuardedBuffer<WCHAR> wide(0);
    EXPECT_EQ(QZ_CoinageStringIntA(5, narrow.get(), capacity), -1);
    EXPECT_EQ(QZ_CoinageStringULongLongW(5, wide.get(), capacity), -1);
    EXPECT_EQ(QZ_StringSetDelimiterW(WIDE("5"), wide.get(), capacity, WCHAR(','), 3), -1);
    EXPECT_TRUE(narrow.intact());
    EXPECT_TRUE(wide.intact());
  }
}

// One text with the value each of the four readers gives for it. They part only where a number is
// negative or leaves the range of the result type.
struct ReadAmountCase {
  const char* text;
  int32_t as_int;
  // Out-of-range values do not stop at the DWORD maximum but keep their low 32 bits: 4,294,967,296
  // gives 0. Beyond the signed 64-bit range the value is held at that limit first, so
  // 9,223,372,036,854,775,808 gives the low half of INT64_MAX, 4294967295.
  uint32_t as_dword;
  int64_t as_longlong;
  // A negative text wraps around instead of being refused: "-1" gives UINT64_MAX. Only magnitudes
  // beyond 64 bits are held at the maximum.
  uint64_t as_ulonglong;
};

// Commas are ignored wherever they stand, so "12,34" reads as 1234 and ",-,5" as -5. Reading then
// stops at the first character that cannot continue the number: "1 ,234" gives 1 because the blank
// remains after the comma is gone. Texts without a number give 0, the same as a real zero.
const ReadAmountCase kReadAmountCases[] = {
    {"1,234,567", 1234567, 1234567u, 1234567, 1234567u},
    {"12,34", 1234, 1234u, 1234, 1234u},
    {"1234", 1234, 1234u, 1234, 1234u},
    {"", 0, 0u, 0, 0u},
    {"abc", 0, 0u, 0, 0u},
    {",,,", 0, 0u, 0, 0u},
    {",1,2,", 12, 12u, 12, 12u},
    {" ,1,2", 12, 12u, 12, 12u},
    {",-,5", -5, 4294967291u, -5, UINT64_MAX - 4},
    {"1 ,234", 1, 1u, 1, 1u},
    {"1.5", 1, 1u, 1, 1u},
    {"1,234abc", 1234, 1234u, 1234, 1234u},
    {"-1", -1, 4294967295u, -1, UINT64_MAX},
    {"2,147,483,647", INT32_MAX, 2147483647u, 2147483647, 2147483647u},
    {"2,147,483,648", INT32_MAX, 2147483648u, 2147483648LL, 2147483648u},
    {"-2,147,483,648", INT32_MIN, 2147483648u, -2147483648LL, 18446744071562067968u},
    {"-2,147,483,649", INT32_MIN, 2147483647u, -2147483649LL, 18446744071562067967u},
    {"4,294,967,295", INT32_MAX, 4294967295u, 4294967295LL, 4294967295u},
    {"4,294,967,296", INT32_MAX, 0u, 4294967296LL, 4294967296u},
    {"9,223,372,036,854,775,807", INT32_MAX, 4294967295u, INT64_MAX, 9223372036854775807u},
    {"9,223,372,036,854,775,808", INT32_MAX, 4294967295u, INT64_MAX, 9223372036854775808u},
    {"-9,223,372,036,854,775,808", INT32_MIN, 0u, INT64_MIN, 9223372036854775808u},
    {"-9,223,372,036,854,775,809", INT32_MIN, 0u, INT64_MIN, 9223372036854775807u},
    {"18,446,744,073,709,551,615", INT32_MAX, 4294967295u, INT64_MAX, UINT64_MAX},
    {"18,446,744,073,709,551,616", INT32_MAX, 4294967295u, INT64_MAX, UINT64_MAX},
};

TYPED_TEST(Numbers, ReadAmounts) {
  using C = TypeParam;
  for (const auto& c : kReadAmountCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // Has to be if constexpr: the A functions take narrow text and the W functions wide text, so
    // the branch for the other width would not compile for the current C.
    if constexpr (sizeof(C) == 1) {
      EXPECT_EQ(QZ_StringCoinageIntA(text), c.as_int) << c.text;
      EXPECT_EQ(QZ_StringCoinageDWordA(text), c.as_dword) << c.text;
      EXPECT_EQ(QZ_StringCoinageLongLongA(text), c.as_longlong) << c.text;
      EXPECT_EQ(QZ_StringCoinageULongLongA(text), c.as_ulonglong) << c.text;
    } else {
      EXPECT_EQ(QZ_StringCoinageIntW(text), c.as_int) << c.text;
      EXPECT_EQ(QZ_StringCoinageDWordW(text), c.as_dword) << c.text;
      EXPECT_EQ(QZ_StringCoinageLongLongW(text), c.as_longlong) << c.text;
      EXPECT_EQ(QZ_StringCoinageULongLongW(text), c.as_ulonglong) << c.text;
    }
  }
}

TEST(Amounts, ReadNarrowTextsByCharacters) {
  // Dropping the comma leaves two double-byte characters, and neither they nor their single bytes
  // are ASCII digits, so nothing is read.
  EXPECT_EQ(QZ_StringCoinageIntA("\x82\x50,\x82\x51"), 0);  // full-width digits
  EXPECT_EQ(QZ_StringCoinageIntW(WIDE("\uFF11,\uFF12")), 0);
}

TEST(Amounts, PrintedAmountsReadBack) {
  // No negative values here, because the loop prints through the narrow function too and that one
  // refuses them. The wide function is tried with negative amounts after the loop.
  const int64_t values[] = {0, 1, 999, 1000, 123456789, INT32_MAX, 4294967295LL, INT64_MAX};
  for (int64_t v : values) {
    char narrow[32];
    WCHAR wide[32];
    // ASSERT rather than EXPECT: after a refused print the array would not hold the amount, and
    // reading it back would mean nothing. The 32 elements exceed the longest signed 64-bit amount,
    // 26 characters and a terminator.
    ASSERT_GT(QZ_CoinageStringLongLongA(v, narrow, 32), 0);
    ASSERT_GT(QZ_CoinageStringLongLongW(v, wide, 32), 0);
    EXPECT_EQ(QZ_StringCoinageLongLongA(narrow), v);
    EXPECT_EQ(QZ_StringCoinageLongLongW(wide), v);
  }
  WCHAR wide[32];
  ASSERT_GT(QZ_CoinageStringLongLongW(INT64_MIN, wide, 32), 0);
  EXPECT_EQ(QZ_StringCoinageLongLongW(wide), INT64_MIN);
  ASSERT_GT(QZ_CoinageStringIntW(-1234, wide, 32), 0);
  EXPECT_EQ(QZ_StringCoinageIntW(wide), -1234);
}

// The readers work on an allocated copy of the text and report its failure as 0, which a caller
// cannot tell from an amount of zero. The failure is armed again before the second call, then
// switched off before the block count is compared.
TEST(Amounts, FailedWorkingTextReadsAsZero) {
  const long before = qz::test_hooks::live_blocks();
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_StringCoinageIntA("1,234"), 0);
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_StringCoinageULongLongW(WIDE("1,234")), 0u);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(qz::test_hooks::live_blocks(), before);
}

// ---- Hexadecimal texts ---------------------------------------------------

struct HexPrintCase {
  DWORD value;
  // Minimum number of digits, filled with leading zeros, from 0 to 32. It never shortens: 4660
  // with width 2 still gives "1234". Prefix and suffix are not counted, so 255 with width 4 and
  // style 1 gives "0x00ff".
  int width;
  // Selects the mark: 0 none, 1 "0x", 2 "x", 3 a trailing "H", 4 "$", 5 "#". Values outside 0 to 5
  // are refused.
  int style;
  const char* text;  // nullptr: refused, buffer untouched
};

const HexPrintCase kHexPrintCases[] = {
    {255, 0, 0, "ff"},
    {255, 4, 0, "00ff"},
    {255, 4, 1, "0x00ff"},
    {255, 4, 2, "x00ff"},
    {255, 4, 3, "00ffH"},
    {255, 4, 4, "$00ff"},
    {255, 4, 5, "#00ff"},
    {0, 0, 0, "0"},
    {0, 1, 3, "0H"},
    {0xABCDEF, 0, 1, "0xabcdef"},
    {4660, 2, 0, "1234"},
    {4294967295u, 0, 0, "ffffffff"},
    {4294967295u, 8, 5, "#ffffffff"},
    {4294967295u, 32, 1, "0x000000000000000000000000ffffffff"},
    {4294967295u, 32, 3, "000000000000000000000000ffffffffH"},
    {1, 32, 0, "00000000000000000000000000000001"},
    {255, -1, 0, nullptr},
    {255, 33, 0, nullptr},
    {255, INT_MAX, 0, nullptr},
    {255, INT_MIN, 0, nullptr},
    {255, 0, 6, nullptr},
    {255, 0, -1, nullptr},
    {255, 4, INT_MAX, nullptr},
};

TYPED_TEST(Numbers, HexString) {
  using C = TypeParam;
  for (const auto& c : kHexPrintCases) {
    // The function is given no capacity, so the caller must provide the worst case: 32 digits, the
    // two characters of "0x" and the terminator make 35.
    GuardedBuffer<C> buffer(35);
    EXPECT_EQ(hex_string(c.value, buffer.get(), c.width, c.style), c.text ? 1 : 0)
        << c.value << " width " << c.width << " style " << c.style;
    if (c.text) {
      EXPECT_EQ(contents(buffer), widen<C>(c.text)) << c.value << " width " << c.width << " style " << c.style;
    } else {
      EXPECT_EQ(buffer[0], C(0x5A)) << "buffer untouched";
    }
    EXPECT_TRUE(buffer.intact());
  }
}

struct HexReadCase {
  const char* text;
  // Checked for invalid texts as well: the digits before the offending character still count, so
  // "fg" gives 15 together with valid 0.
  int value;
  int valid;
};

// A trailing h is accepted on plain digits but not after a leading x or 0x: "ffh" is valid,
// "0xffh" is not. In " 0x1Fh" the blank comes first, so the text does not begin with the mark and
// the h is accepted. Leading blanks pass, trailing ones do not. Values beyond int are held at its
// limits, so "ffffffff" gives 2147483647 and not -1.
const HexReadCase kHexReadCases[] = {
    {"ff", 255, 1},
    {"FF", 255, 1},
    {"0xff", 255, 1},
    {"0XFF", 255, 1},
    {"xff", 255, 1},
    {"Xff", 255, 1},
    {"$ff", 255, 1},
    {"#ff", 255, 1},
    {"ffh", 255, 1},
    {"ffH", 255, 1},
    {"Fh", 15, 1},
    {"1h", 1, 1},
    {"fg", 15, 0},
    {"1F ", 31, 0},
    {" 1F", 31, 1},
    {" 0x1Fh", 31, 1},
    {"h", 0, 0},
    {"H", 0, 0},
    {"", 0, 1},
    {"x", 0, 1},
    {"$", 0, 1},
    {"#", 0, 1},
    {"0x", 0, 0},
    {"0xh", 0, 0},
    {"0xffh", 255, 0},
    {"xffh", 255, 0},
    {"$0xff", 255, 1},
    {"x0x1", 1, 1},
    {"hh", 0, 0},
    {"ffffffff", 2147483647, 1},
    {"80000000", 2147483647, 1},
    {"7fffffff", 2147483647, 1},
    {"-80000000", INT_MIN, 1},
    {"-80000001", INT_MIN, 1},
    {"-1", -1, 1},
    {"-1h", -1, 1},
    {"x-1", -1, 1},
    {"+a", 10, 1},
    {"--1", 0, 0},
    {"1 2", 1, 0},
};

TYPED_TEST(Numbers, StringHex) {
  using C = TypeParam;
  for (const auto& c : kHexReadCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // Neither 0 nor 1, so a call that forgets to set the flag fails the comparison.
    int valid = 77;
    EXPECT_EQ(string_hex(text.get(), &valid), c.value) << c.text;
    EXPECT_EQ(valid, c.valid) << c.text;
  }
}

TYPED_TEST(Numbers, HexTextsReadBack) {
  using C = TypeParam;
  // Ends at 0x7FFFFFFF because string_hex returns an int held at INT_MAX: larger values can be
  // printed but do not read back.
  const DWORD values[] = {0, 1, 0xAB, 0x1234, 0x7FFFFFFF};
  for (DWORD v : values) {
    for (int width : {0, 1, 8, 32}) {
      for (int style = 0; style <= 5; ++style) {
        C buffer[35];
        ASSERT_EQ(hex_string(v, buffer, width, style), 1);
        int valid = 0;
        EXPECT_EQ(static_cast<DWORD>(string_hex(buffer, &valid)), v) << v << " " << width << " " << style;
        EXPECT_EQ(valid, 1);
      }
    }
  }
}

// The suffix must be looked for by characters, not by the last byte. Neither text ends in a real
// h, so the double-byte character stays in place as something unreadable: the second text still
// gives its leading 1, but is marked invalid.
TEST(HexNarrow, TrailByteIsNeverTheSuffix) {
  int valid = 77;
  // 0x83 0x68 is one double-byte character whose second byte is the code of h.
  EXPECT_EQ(QZ_StringHexA("\x83\x68", &valid), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(QZ_StringHexA("1\x83\x68", &valid), 1);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(QZ_StringHexA("\x82\x50", &valid), 0);  // full-width 1
  EXPECT_EQ(valid, 0);
}

// The flag is optional. A caller that passes nullptr gets the number alone and cannot tell the 15
// of "fg" from the 15 of "Fh".
TEST(HexNarrow, NullValidIsIgnored) {
  EXPECT_EQ(QZ_StringHexA("ff", nullptr), 255);
  EXPECT_EQ(QZ_StringHexW(WIDE("ff"), nullptr), 255);
}

// ---- Point and rectangle texts --------------------------------------------

struct PointTextCase {
  POINT point;
  char separator;
  const char* text;
};

// A blank follows the separator in the written form. INT_MIN twice is the longest text: 11
// characters each and 2 between them, 24 in all.
const PointTextCase kPointTextCases[] = {
    {{10, -20}, ',', "10, -20"},
    {{0, 0}, ';', "0; 0"},
    {{INT_MIN, INT_MIN}, ',', "-2147483648, -2147483648"},
    {{INT_MAX, INT_MIN}, '/', "2147483647/ -2147483648"},
};

TYPED_TEST(Numbers, PointString) {
  using C = TypeParam;
  for (const auto& c : kPointTextCases) {
    // The function is given no capacity: 25 elements hold the longest point text of 24 characters
    // and its terminator.
    GuardedBuffer<C> buffer(25);
    EXPECT_EQ(point_string(&c.point, buffer.get(), C(c.separator)), static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(contents(buffer), widen<C>(c.text));
    EXPECT_TRUE(buffer.intact());
  }
}

struct RectTextCase {
  RECT rect;
  char separator;
  const char* text;
};

const RectTextCase kRectTextCases[] = {
    {{0, 0, 640, 480}, ',', "0, 0, 640, 480"},
    {{-1, 2, -3, 4}, ':', "-1: 2: -3: 4"},
    {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, ',', "-2147483648, -2147483648, -2147483648, -2147483648"},
};

TYPED_TEST(Numbers, RectString) {
  using C = TypeParam;
  for (const auto& c : kRectTextCases) {
    // Four numbers of up to 11 characters and three separators with their blanks make 50, and the
    // terminator makes 51. A smaller buffer would be overrun by the row of INT_MIN values.
    GuardedBuffer<C> buffer(51);
    EXPECT_EQ(rect_string(&c.rect, buffer.get(), C(c.separator)), static_cast<int>(std::strlen(c.text)));
    EXPECT_EQ(contents(buffer), widen<C>(c.text));
    EXPECT_TRUE(buffer.intact());
  }
}

TYPED_TEST(Numbers, WrittenTextsReadBack) {
  using C = TypeParam;
  // Blank and '-' are left out on purpose: the readers refuse a blank as separator, and '-' could
  // not be told from the sign of a number such as -20.
  const char separators[] = {',', ';', '/', ':', '|', 'x', '\t', '"', '_', '.'};
  const POINT points[] = {{0, 0}, {10, -20}, {INT_MIN, INT_MAX}, {-1, -1}};
  const RECT rects[] = {{0, 0, 640, 480}, {INT_MIN, INT_MAX, -7, 7}};
  for (char s : separators) {
    for (const POINT& p : points) {
      C text[25];
      point_string(&p, text, C(s));
      // A value that no point in the list has, so a reader that returns 1 without storing anything
      // is caught. The rectangle below starts with ones for the same reason.
      POINT back{12345, 12345};
      EXPECT_EQ(string_point(text, &back, C(s)), 1) << s;
      EXPECT_EQ(back.x, p.x) << s;
      EXPECT_EQ(back.y, p.y) << s;
    }
    for (const RECT& r : rects) {
      C text[51];
      rect_string(&r, text, C(s));
      RECT back{1, 1, 1, 1};
      EXPECT_EQ(string_rect(text, &back, C(s)), 1) << s;
      EXPECT_EQ(back.left, r.left);
      EXPECT_EQ(back.top, r.top);
      EXPECT_EQ(back.right, r.right);
      EXPECT_EQ(back.bottom, r.bottom);
    }
  }
}

struct PointReadCase {
  const char* text;
  char separator;
  int result;
  LONG x, y;  // when result is 1
};

// Exactly one separator is required, so "10" and "10,20," are both refused, but the fields around
// it may be empty or unreadable and then count as 0. Blanks, tabs and quotation marks are passed
// over, blanks even inside a number: " 1 0 , 2 0 " gives 10 and 20. This fits the refusal of a
// blank as separator. Numbers too large are held at the limits of LONG.
const PointReadCase kPointReadCases[] = {
    {"10,20", ',', 1, 10, 20},
    {"10 ,  20", ',', 1, 10, 20},
    {" 1 0 , 2 0 ", ',', 1, 10, 20},
    {"10;20", ';', 1, 10, 20},
    {"\t10,\t-20", ',', 1, 10, -20},
    {"+10,-0", ',', 1, 10, 0},
    {",20", ',', 1, 0, 20},
    {"x,y", ',', 1, 0, 0},
    {",", ',', 1, 0, 0},
    {"10abc,20def", ',', 1, 10, 20},
    {"\"10\",\"20\"", ',', 1, 10, 20},
    {"99999999999,-99999999999", ',', 1, INT_MAX, INT_MIN},
    {"\x82\x50,\x82\x51", ',', 1, 0, 0},  // full-width digits read as 0
    {"10", ',', 0, 0, 0},
    {"10,20,30", ',', 0, 0, 0},
    {"10,20,", ',', 0, 0, 0},
    {"10;20", ',', 0, 0, 0},
    {"", ',', 0, 0, 0},
    {"   ", ',', 0, 0, 0},
    {"10 20", ' ', 0, 0, 0},
    {"10, 20", ' ', 0, 0, 0},
    {"10--20", '-', 0, 0, 0},
};

TYPED_TEST(Numbers, StringPoint) {
  using C = TypeParam;
  for (const auto& c : kPointReadCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // Recognisable starting values: a refused text must leave both members as they were, not half
    // replaced or zeroed.
    POINT point{77, 88};
    // The count is compared around the call for refused texts too, so an early return that keeps
    // its working memory shows up.
    const long before = qz::test_hooks::live_blocks();
    EXPECT_EQ(string_point(text.get(), &point, C(c.separator)), c.result) << qztest::hex(c.text);
    EXPECT_EQ(qz::test_hooks::live_blocks(), before) << c.text;
    const POINT expected = c.result ? POINT{c.x, c.y} : POINT{77, 88};
    EXPECT_EQ(point.x, expected.x) << c.text;
    EXPECT_EQ(point.y, expected.y) << c.text;
  }
}

struct RectReadCase {
  const char* text;
  char separator;
  int result;
  RECT rect;  // when result is 1
};

// Exactly three separators are required. "1,,3," has them and reads as 1, 0, 3, 0, while
// "1,2,3,4," has a fourth and is refused although its last field is empty.
const RectReadCase kRectReadCases[] = {
    {"1,2,3,4", ',', 1, {1, 2, 3, 4}},
    {"0, 0, 640, 480", ',', 1, {0, 0, 640, 480}},
    {"-1;-2;-3;-4", ';', 1, {-1, -2, -3, -4}},
    {",,,", ',', 1, {0, 0, 0, 0}},
    {"1,,3,", ',', 1, {1, 0, 3, 0}},
    {"1,2,3", ',', 0, {}},
    {"1,2,3,4,5", ',', 0, {}},
    {"1,2,3,4,", ',', 0, {}},
    {"", ',', 0, {}},
    {" ", ',', 0, {}},
    {"1 2 3 4", ' ', 0, {}},
};

TYPED_TEST(Numbers, StringRect) {
  using C = TypeParam;
  for (const auto& c : kRectReadCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    RECT rect{5, 6, 7, 8};
    const long before = qz::test_hooks::live_blocks();
    EXPECT_EQ(string_rect(text.get(), &rect, C(c.separator)), c.result) << c.text;
    EXPECT_EQ(qz::test_hooks::live_blocks(), before) << c.text;
    // Rows with result 0 carry an empty rect only as a filler; what counts for them is that the
    // starting values survive.
    const RECT expected = c.result ? c.rect : RECT{5, 6, 7, 8};
    EXPECT_EQ(rect.left, expected.left) << c.text;
    EXPECT_EQ(rect.top, expected.top) << c.text;
    EXPECT_EQ(rect.right, expected.right) << c.text;
    EXPECT_EQ(rect.bottom, expected.bottom) << c.text;
  }
}

TEST(PointNarrow, SeparatorIsNeverFoundInsideADoubleByteCharacter) {
  // 0x83 0x7C is one character whose second byte is the code of the vertical line.
  POINT point{1, 1};
  // The literal is in two pieces because a hexadecimal escape takes in every hex digit that
  // follows: without the break, the 5 would become part of \x7c. The first field holds no digits
  // and gives 0. Were the second byte taken for a separator, there would be two of them and the
  // text would be refused.
  EXPECT_EQ(QZ_StringPointA("\x83\x7c" "5|6", &point, '|'), 1);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 6);
  // Here the only 0x7C byte belongs to the double-byte character, so the text has no separator and
  // the read fails.
  EXPECT_EQ(QZ_StringPointA("5\x83\x7c" "6", &point, '|'), 0);
}

TYPED_TEST(Numbers, ReadersReleaseEverythingWhenAnAllocationFails) {
  using C = TypeParam;
  const std::basic_string<C> point_text = widen<C>("10, 20");
  const std::basic_string<C> rect_text = widen<C>("1, 2, 3, 4");
  // Fails the first allocation, then the second, and so on. Once nth exceeds the number of
  // allocations a read makes, that read succeeds, so both outcomes are allowed below and only a
  // mixture of them is an error.
  for (long nth = 1; nth <= 8; ++nth) {
    const long before = qz::test_hooks::live_blocks();
    POINT point{77, 88};
    RECT rect{5, 6, 7, 8};
    qz::test_hooks::fail_allocation(nth);
    const int point_read = string_point(point_text.c_str(), &point, C(','));
    // Armed anew so that the count starts again for the rectangle; otherwise its failing
    // allocation would depend on how many the point reader made.
    qz::test_hooks::fail_allocation(nth);
    const int rect_read = string_rect(rect_text.c_str(), &rect, C(','));
    qz::test_hooks::fail_allocation(0);
    EXPECT_EQ(qz::test_hooks::live_blocks(), before) << "failing allocation " << nth;
    // All or nothing: either both numbers are stored or the starting values are still there. A
    // reader that stored x before failing on y would be caught here.
    if (point_read) {
      EXPECT_EQ(point.x, 10);
      EXPECT_EQ(point.y, 20);
    } else {
      EXPECT_EQ(point.x, 77);
      EXPECT_EQ(point.y, 88);
    }
    if (rect_read) {
      EXPECT_EQ(rect.left, 1);
      EXPECT_EQ(rect.bottom, 4);
    } else {
      EXPECT_EQ(rect.left, 5);
      EXPECT_EQ(rect.bottom, 8);
    }
  }
  // The first allocation is the working text: its failure always fails the read.
  POINT point{77, 88};
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(string_point(point_text.c_str(), &point, C(',')), 0);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(point.x, 77);
}

// ---- Byte swaps ----------------------------------------------------------

TEST(ByteSwaps, Word) {
  // 0x8001 sets the top bit, which must come down to 0x0180 without bits spreading from the shift.
  const struct {
    WORD value, swapped;
  } cases[] = {{0x1234, 0x3412}, {0x00FF, 0xFF00}, {0, 0}, {0xFFFF, 0xFFFF}, {0x8001, 0x0180}};
  for (const auto& c : cases) {
    EXPECT_EQ(QZ_XChgWord(c.value), c.swapped) << c.value;
    // Swapping twice gives back the original, so the same function converts in both directions.
    EXPECT_EQ(QZ_XChgWord(c.swapped), c.value);
  }
}

TEST(ByteSwaps, DWord) {
  const struct {
    // 0x00FF00FF is there to catch a swap of the two 16-bit halves alone: that would leave it
    // unchanged, whereas reversing all four bytes gives 0xFF00FF00.
    DWORD value, swapped;
  } cases[] = {{0x12345678u, 0x78563412u}, {255u, 255u << 24}, {0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu},
               {0x80000001u, 0x01000080u}, {0x00FF00FFu, 0xFF00FF00u}};
  for (const auto& c : cases) {
    EXPECT_EQ(QZ_XChgDWord(c.value), c.swapped) << c.value;
    EXPECT_EQ(QZ_XChgDWord(QZ_XChgDWord(c.value)), c.value);
  }
}

}  // namespace
