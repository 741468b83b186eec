// The runtime's number readers and printers and its formatter, in both widths.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <list>
#include <string>

#include "runtime/format.h"
#include "runtime/numbers.h"
#include "test_support.h"

namespace {

using qztest::GuardedBuffer;
using qztest::widen;
using qztest::show;

// The fixture holds no state. It exists so that each typed test below compiles and runs once with
// char and once with WCHAR, from tables kept in narrow text and widened per case.
template <class C>
class RuntimeNumbers : public ::testing::Test {};
using CharTypes = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(RuntimeNumbers, CharTypes);

// The text stays narrow so that one table serves both widths; the loop widens it to the unit type
// under test.
struct Int32Case {
  const char* text;
  int32_t value;
};

// atoi rules, with clamping on overflow.
const Int32Case kInt32Cases[] = {
    {"", 0},
    {"0", 0},
    {"123", 123},
    {"007", 7},
    {"  42", 42},
    {"\t\n\v\f\r7", 7},
    {"+5", 5},
    {"-5", -5},
    {"-0", 0},
    {"- 5", 0},
    {"+-5", 0},
    {"--5", 0},
    {"12abc", 12},
    {"abc", 0},
    {" 1 2", 1},
    {"1e5", 1},
    {"1.9", 1},
    {"0x10", 0},
    {"12,345", 12},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MIN},
    {"4294967296", INT32_MAX},
    {"99999999999999999999999999", INT32_MAX},
    {"-99999999999999999999999999", INT32_MIN},
    {"\x82\x4f\x82\x50", 0},  // full-width digits are no digits
    {"\xa0" "5", 0},          // nor is any byte above 0x7F white space
};

TYPED_TEST(RuntimeNumbers, ReadInt32) {
  using C = TypeParam;
  for (const auto& c : kInt32Cases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // The failing text is shown through hex because some entries hold control characters or bytes
    // above 0x7F.
    EXPECT_EQ(qz::read_int32<C>(text), c.value) << qztest::hex(c.text);
  }
}

struct Int64Case {
  const char* text;
  int64_t value;
};

// 4294967296 must come through whole here, where the 32-bit reader clamps it to INT32_MAX.
// Clamping starts one step past each limit: 9223372036854775808 gives INT64_MAX, and
// -9223372036854775809 gives INT64_MIN.
const Int64Case kInt64Cases[] = {
    {"", 0},
    {"  -17x", -17},
    {"+9", 9},
    {"4294967296", 4294967296LL},
    {"-4294967296", -4294967296LL},
    {"9223372036854775807", INT64_MAX},
    {"9223372036854775808", INT64_MAX},
    {"-9223372036854775808", INT64_MIN},
    {"-9223372036854775809", INT64_MIN},
    {"18446744073709551616", INT64_MAX},
    {"999999999999999999999999999999", INT64_MAX},
    {"-999999999999999999999999999999", INT64_MIN},
    {"- 1", 0},
    {"\x82\x4f", 0},
};

TYPED_TEST(RuntimeNumbers, ReadInt64) {
  using C = TypeParam;
  for (const auto& c : kInt64Cases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    EXPECT_EQ(qz::read_int64<C>(text), c.value) << c.text;
  }
}

struct UInt64Case {
  const char* text;
  uint64_t value;
};

// A minus sign negates modulo 2^64, so "-5" gives UINT64_MAX - 4 and "-18446744073709551615" gives
// 1. A magnitude past the limit clamps first and the sign is then ignored: "-18446744073709551616"
// gives UINT64_MAX, not 0.
const UInt64Case kUInt64Cases[] = {
    {"", 0},
    {"0", 0},
    {" \t+7", 7},
    {"-0", 0},
    {"-5", UINT64_MAX - 4},
    {"-1", UINT64_MAX},
    {"18446744073709551615", UINT64_MAX},
    {"18446744073709551616", UINT64_MAX},
    {"-18446744073709551615", 1},
    {"-18446744073709551616", UINT64_MAX},
    {"99999999999999999999999", UINT64_MAX},
    {"12 34", 12},
    {"x1", 0},
};

TYPED_TEST(RuntimeNumbers, ReadUInt64) {
  using C = TypeParam;
  for (const auto& c : kUInt64Cases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    EXPECT_EQ(qz::read_uint64<C>(text), c.value) << c.text;
  }
}

// The end offset counts from the start of the text, so it includes white space, sign and prefix: "
// \t-0x10" ends at 7. It is 0 when no number was found, even after skipped blanks or a sign.
struct LongCase {
  const char* text;
  int base;
  int32_t value;
  int end;  // units consumed
};

// Base 0 takes the base from the prefix: "0x1A" is hexadecimal, "017" is octal 15, "19" is
// decimal, and "08" stops after the zero. On overflow the value clamps but the digits are still
// consumed, so 24 f's end at 24. A prefix without a digit consumes nothing: "0x" ends at 0, not 1.
// Bases 1, 37 and -1 yield value 0 and end 0.
const LongCase kLongCases[] = {
    {"ff", 16, 255, 2},
    {"FF", 16, 255, 2},
    {"0xff", 16, 255, 4},
    {"0XFF", 16, 255, 4},
    {"0x", 16, 0, 0},
    {"0xg", 16, 0, 0},
    {"0", 16, 0, 1},
    {" \t-0x10", 16, -16, 7},
    {"+1f ", 16, 31, 3},
    {"1g", 16, 1, 1},
    {"7fffffff", 16, INT32_MAX, 8},
    {"80000000", 16, INT32_MAX, 8},
    {"ffffffff", 16, INT32_MAX, 8},
    {"-80000000", 16, INT32_MIN, 9},
    {"-80000001", 16, INT32_MIN, 9},
    {"ffffffffffffffffffffffff", 16, INT32_MAX, 24},
    {"-ffffffffffffffffffffffff", 16, INT32_MIN, 25},
    {"zz", 36, 1295, 2},
    {"ZZ", 36, 1295, 2},
    {"0zz", 36, 1295, 3},
    {"0x1A", 0, 26, 4},
    {"017", 0, 15, 3},
    {"08", 0, 0, 1},
    {"19", 0, 19, 2},
    {"0", 0, 0, 1},
    {"0x", 0, 0, 0},
    {"-12", 10, -12, 3},
    {"2147483648", 10, INT32_MAX, 10},
    {"-2147483649", 10, INT32_MIN, 11},
    {"101", 2, 5, 3},
    {"102", 2, 2, 2},
    {"0x10", 10, 0, 1},
    {"", 16, 0, 0},
    {"   ", 10, 0, 0},
    {"-", 10, 0, 0},
    {"+", 16, 0, 0},
    {"12", 1, 0, 0},
    {"12", 37, 0, 0},
    {"12", -1, 0, 0},
    {"\x82" "a", 16, 0, 0},
};

TYPED_TEST(RuntimeNumbers, ReadLong) {
  using C = TypeParam;
  for (const auto& c : kLongCases) {
    qztest::ExactText<C> text(widen<C>(c.text).c_str());
    // Starting from null means the reader has to set the end itself, also when it rejects the base
    // or finds no digits; otherwise the offset check below fails.
    const C* end = nullptr;
    EXPECT_EQ(qz::read_long<C>(text, &end, c.base), c.value) << c.text << " base " << c.base;
    EXPECT_EQ(end - text.get(), c.end) << c.text << " base " << c.base;
    // The end pointer is optional, and leaving it out must not change the value.
    EXPECT_EQ(qz::read_long<C>(text, nullptr, c.base), c.value) << c.text;
  }
}

// The capacity counts units including the terminator, while the result counts the text alone, or
// is -1 when the text does not fit.
struct PrintCase {
  int64_t value;
  int capacity;
  const char* text;
  int result;
};

// Cases come in pairs around the exact fit: 1234567 needs 7 digits plus a terminator, so 8 works
// and 7 fails. Failure leaves an empty string, not a cut number. INT64_MIN is listed because its
// magnitude, 2^63, has no positive int64_t.
const PrintCase kPrintInt64Cases[] = {
    {0, 2, "0", 1},
    {0, 1, "", -1},
    {7, 40, "7", 1},
    {-1, 3, "-1", 2},
    {-1, 2, "", -1},
    {1234567, 8, "1234567", 7},
    {1234567, 7, "", -1},
    {INT32_MIN, 12, "-2147483648", 11},
    {INT64_MAX, 20, "9223372036854775807", 19},
    {INT64_MAX, 19, "", -1},
    {INT64_MIN, 21, "-9223372036854775808", 20},
    {INT64_MIN, 20, "", -1},
};

TYPED_TEST(RuntimeNumbers, PrintInt64) {
  using C = TypeParam;
  for (const auto& c : kPrintInt64Cases) {
    GuardedBuffer<C> buffer(c.capacity);
    EXPECT_EQ(qz::print_int64<C>(c.value, buffer.get(), c.capacity), c.result) << c.value;
    // The buffer is read as a string even after a -1, so a failing printer must still write a
    // terminator. That needs a capacity of at least 1, which each table row has.
    EXPECT_EQ(std::basic_string<C>(buffer.get()), widen<C>(c.text)) << c.value;
    EXPECT_TRUE(buffer.intact()) << c.value;
  }
}

struct PrintUnsignedCase {
  uint64_t value;
  int radix;
  int capacity;
  const char* text;
  int result;
};

// Radix 2 sets the longest output: UINT64_MAX takes 64 digits, so 65 units fit and 64 do not.
// Digits above 9 are lower-case letters, as in 1295 = 35 * 36 + 35, printed "zz". A radix outside
// 2 to 36 is treated like a missing fit: -1 and an empty string.
const PrintUnsignedCase kPrintUInt64Cases[] = {
    {0, 10, 2, "0", 1},
    {UINT64_MAX, 10, 21, "18446744073709551615", 20},
    {UINT64_MAX, 10, 20, "", -1},
    {UINT64_MAX, 16, 17, "ffffffffffffffff", 16},
    {UINT64_MAX, 2, 65, "1111111111111111111111111111111111111111111111111111111111111111", 64},
    {UINT64_MAX, 2, 64, "", -1},
    {5, 2, 4, "101", 3},
    {1295, 36, 3, "zz", 2},
    {35, 36, 2, "z", 1},
    {0, 36, 2, "0", 1},
    {255, 8, 4, "377", 3},
    {12, 1, 10, "", -1},
    {12, 37, 10, "", -1},
    {12, 0, 10, "", -1},
    {12, -10, 10, "", -1},
};

TYPED_TEST(RuntimeNumbers, PrintUInt64) {
  using C = TypeParam;
  for (const auto& c : kPrintUInt64Cases) {
    GuardedBuffer<C> buffer(c.capacity);
    EXPECT_EQ(qz::print_uint64<C>(c.value, buffer.get(), c.capacity, c.radix), c.result)
        << c.value << " radix " << c.radix;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), widen<C>(c.text)) << c.value << " radix " << c.radix;
    EXPECT_TRUE(buffer.intact());
  }
  GuardedBuffer<C> buffer(8);
  EXPECT_EQ(qz::print_uint64<C>(42, buffer.get(), 8), 2);  // radix 10 by default
  EXPECT_EQ(std::basic_string<C>(buffer.get()), widen<C>("42"));
}

// With no room at all even the terminator must be left out, unlike the failures above. Capacity is
// signed, so a negative one has to count as none and not turn into a huge unsigned size.
TYPED_TEST(RuntimeNumbers, PrintersWriteNothingWithoutCapacity) {
  using C = TypeParam;
  GuardedBuffer<C> buffer(0);
  EXPECT_EQ(qz::print_int64<C>(1, buffer.get(), 0), -1);
  EXPECT_EQ(qz::print_uint64<C>(1, buffer.get(), -5), -1);
  // The guard's fill value must still stand in the first unit after both calls.
  EXPECT_EQ(buffer[0], C(0x7E));
}

// Random texts over the characters that matter: every reader stays within the
// text, and the readers agree with one another where their rules meet.
TYPED_TEST(RuntimeNumbers, RandomTextsStayInBoundsAndAgree) {
  using C = TypeParam;
  // Zero and nine appear twice, which doubles their chance to 2 in 24. The element type is
  // unsigned so that 0x82 widens to the unit 0x0082; a signed char would be sign-extended to
  // 0xFF82. No entry is zero, so the length of the source is also the length of the text.
  static const unsigned char alphabet[] = {' ', '\t', '\r', '+', '-', '0', '0', '1', '5', '7', '9', '9',
                                           'x', 'X', 'a', 'f', 'F', 'g', 'z', 'Z', 0x82, 0xFF, 0x4F, ','};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The product wraps modulo 2^32. The upper 16 bits are returned because the low bits of such a
    // generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::basic_string<C> source;
    // Lengths run from 0 to 27, enough for digit runs that overflow 64 bits, which takes 19 or 20
    // digits.
    const unsigned length = next() % 28;
    for (unsigned i = 0; i < length; ++i) source += static_cast<C>(alphabet[next() % sizeof alphabet]);
    qztest::ExactText<C> text(source.c_str());
    const int64_t wide = qz::read_int64<C>(text);
    // Clamping to 64 bits and then to 32 gives the same as clamping to 32 at once, so the wide
    // result can predict the narrow one: a text beyond INT64_MAX first becomes INT64_MAX, then
    // INT32_MAX.
    const int64_t clamped = wide < INT32_MIN ? INT32_MIN : (wide > INT32_MAX ? INT32_MAX : wide);
    ASSERT_EQ(qz::read_int32<C>(text), clamped) << show(source);
    ASSERT_EQ(qz::read_long<C>(text, nullptr, 10), clamped) << show(source);
    const uint64_t unsigned_value = qz::read_uint64<C>(text);
    // Negative values agree through the modulo 2^64 conversion. The two limits are left out
    // because the signed reader may have clamped there: "9223372036854775808" reads as INT64_MAX
    // signed but as 2^63 unsigned.
    if (wide > INT64_MIN && wide < INT64_MAX) ASSERT_EQ(unsigned_value, static_cast<uint64_t>(wide)) << show(source);
    for (int base : {0, 2, 8, 10, 16, 36}) {
      const C* end = nullptr;
      qz::read_long<C>(text, &end, base);
      ASSERT_GE(end, text.get());
      // The end may point at the terminator, but not beyond it.
      ASSERT_LE(end, text.get() + length);
    }
  }
}

TEST(RuntimeNumbersWide, OnlyAsciiWhiteSpaceAndDigitsCount) {
  // No-break space, ideographic space and full-width digits are not part of a
  // number, in the wide readers as in the narrow ones.
  EXPECT_EQ(qz::read_int32<WCHAR>(WIDE("\u00A05")), 0);
  EXPECT_EQ(qz::read_int32<WCHAR>(WIDE("\u30005")), 0);
  EXPECT_EQ(qz::read_int32<WCHAR>(WIDE("\uFF11\uFF12")), 0);
  // A full-width digit also ends a number that has begun with an ASCII one.
  EXPECT_EQ(qz::read_int32<WCHAR>(WIDE("1\uFF12")), 1);
  EXPECT_EQ(qz::read_int64<WCHAR>(WIDE("\u30007")), 0);
  EXPECT_EQ(qz::read_uint64<WCHAR>(WIDE("\u00A07")), 0u);
  const WCHAR* end = nullptr;
  const WCHAR* text = WIDE("\uFF41");  // full-width a
  EXPECT_EQ(qz::read_long<WCHAR>(text, &end, 16), 0);
  EXPECT_EQ(end, text);
}

// ---- The formatter -------------------------------------------------------

// Keeps the widened text arguments of one formatted call alive.
template <class C>
class Arguments {
 public:
  // Returns a pointer into the stored copy, so it is valid only while this object lives.
  const C* pass(const char* text) {
    texts_.push_back(widen<C>(text));
    return texts_.back().c_str();
  }
  // Gives a null argument the type of a text pointer in the width under test, as "%s" expects.
  const C* pass(std::nullptr_t) { return nullptr; }
  // Other values keep their exact type, since a variable argument list carries no type
  // information: a 64-bit directive needs a 64-bit argument, and narrowing or widening here would
  // upset what the formatter reads.
  template <class T>
  T pass(T value) {
    return value;
  }

 private:
  // A list does not move its elements when it grows. In a vector, reallocation could move short
  // strings that store their units inside the object and leave earlier pointers dangling.
  std::list<std::basic_string<C>> texts_;
};

// Formats into a guarded buffer of exactly the given capacity, then checks result, text and guard.
// Pattern, expected text and text arguments are given narrow and widened here, so one call serves
// both widths.
template <class C, class... Args>
void expect_format(const char* expected, int result, size_t capacity, const char* pattern, Args... args) {
  Arguments<C> keep;
  const std::basic_string<C> wide_pattern = widen<C>(pattern);
  GuardedBuffer<C> buffer(static_cast<int>(capacity));
  // The order in which the pass calls run is unspecified, which does no harm because each returns
  // a pointer to its own list element.
  EXPECT_EQ(qz::format<C>(buffer.get(), capacity, wide_pattern.c_str(), keep.pass(args)...), result)
      << "pattern " << pattern << " capacity " << capacity;
  // At capacity 0 not even a terminator is written, so the buffer must not be read as a string.
  if (capacity > 0) {
    EXPECT_EQ(show(std::basic_string<C>(buffer.get())), show(widen<C>(expected)))
        << "pattern " << pattern << " capacity " << capacity;
  }
  // Without capacity the canary starts at the first unit: nothing may be written.
  EXPECT_TRUE(buffer.intact()) << "pattern " << pattern << " capacity " << capacity;
}

template <class C>
class Format : public ::testing::Test {};
TYPED_TEST_SUITE(Format, CharTypes);

TYPED_TEST(Format, Conversions) {
  using C = TypeParam;
  // expected, result, capacity, pattern, arguments
  expect_format<C>("plain", 5, 16, "plain");
  expect_format<C>("", 0, 1, "");
  expect_format<C>("0", 1, 16, "%d", 0);
  expect_format<C>("42", 2, 16, "%d", 42);
  expect_format<C>("-42", 3, 16, "%i", -42);
  expect_format<C>("-2147483648", 11, 16, "%d", INT_MIN);
  expect_format<C>("2147483647", 10, 16, "%d", INT_MAX);
  // The argument's 32 bits are read as unsigned, so -1 becomes 2^32 - 1.
  expect_format<C>("4294967295", 10, 16, "%u", -1);
  expect_format<C>("ff", 2, 16, "%x", 255);
  expect_format<C>("FF", 2, 16, "%X", 255);
  expect_format<C>("ffffffff", 8, 16, "%x", -1);
  expect_format<C>("80000000", 8, 16, "%x", INT_MIN);
  expect_format<C>("000000ff", 8, 16, "%08x", 255);
  // The width is a minimum: longer numbers and texts are not cut.
  expect_format<C>("1234", 4, 16, "%02x", 0x1234);
  expect_format<C>("05", 2, 16, "%02d", 5);
  expect_format<C>("123", 3, 16, "%02d", 123);
  expect_format<C>("0007", 4, 16, "%04d", 7);
  // The sign counts towards the width and comes before the zeros: one sign, two zeros and two
  // digits make 5.
  expect_format<C>("-0042", 5, 16, "%05d", -42);
  expect_format<C>("  -42", 5, 16, "%5d", -42);
  expect_format<C>("42   |", 6, 16, "%-5d|", 42);
  // Left alignment overrides the zero flag; zeros on the right would change the number.
  expect_format<C>("42   |", 6, 16, "%-05d|", 42);
  expect_format<C>("ab   |", 6, 16, "%-5s|", "ab");
  expect_format<C>("   ab", 5, 16, "%5s", "ab");
  expect_format<C>("abcdef", 6, 16, "%3s", "abcdef");
  expect_format<C>("A", 1, 16, "%c", 'A');
  expect_format<C>("  A", 3, 16, "%3c", 'A');
  expect_format<C>("A  |", 4, 16, "%-3c|", 'A');
  expect_format<C>("%", 1, 16, "%%");
  expect_format<C>("100%", 4, 16, "100%%");
  expect_format<C>("(null)", 6, 16, "%s", nullptr);
  expect_format<C>("[]", 2, 16, "[%s]", "");
  expect_format<C>("-5", 2, 16, "%ld", -5L);
  // The argument is a plain unsigned int, which matches %lu where long has 32 bits, as on Windows.
  expect_format<C>("4294967295", 10, 16, "%lu", 4294967295u);
  // The cast fixes the argument type as long long, because int64_t may be a different 64-bit type
  // on some platforms.
  expect_format<C>("-9223372036854775808", 20, 32, "%I64d", static_cast<long long>(INT64_MIN));
  expect_format<C>("18446744073709551615", 20, 32, "%I64u", static_cast<unsigned long long>(UINT64_MAX));
  expect_format<C>("-9223372036854775807", 20, 32, "%lld", -static_cast<long long>(INT64_MAX));
  expect_format<C>("18446744073709551615", 20, 32, "%llu", static_cast<unsigned long long>(UINT64_MAX));
  // The value has ten hex digits, so a width of 18 adds eight zeros. Reading only 32 bits would
  // lose two of the f's.
  expect_format<C>("00000000ffffffffff", 18, 32, "%018I64x", 0xFFFFFFFFFFULL);
  expect_format<C>("2011/03/09 14:05:09.007", 23, 32, "%04d%c%02d%c%02d%c%02d:%02d:%02d.%03d", 2011, '/', 3, '/', 9,
                   ' ', 14, 5, 9, 7);
  expect_format<C>("C:\\dir\\a.txt", 12, 32, "%s\\%s", "C:\\dir", "a.txt");
}

TYPED_TEST(Format, UnknownDirectivesAndEnds) {
  using C = TypeParam;
  // An unknown letter is copied as plain text, while the percent sign and any width before it are
  // dropped.
  expect_format<C>("y", 1, 16, "%y");
  expect_format<C>("y", 1, 16, "%5y");
  expect_format<C>("ab", 2, 16, "ab%");
  // A pattern that ends inside a directive ends the output there, and the unfinished directive
  // adds nothing. The reader of flags and width must stop at the terminator.
  expect_format<C>("ab", 2, 16, "ab%05");
  expect_format<C>("ab", 2, 16, "ab%l");
}

TYPED_TEST(Format, BoundedByCapacity) {
  using C = TypeParam;
  expect_format<C>("abc", 3, 4, "abc");
  expect_format<C>("", -1, 3, "abc");
  expect_format<C>("", -1, 1, "abc");
  expect_format<C>("", -1, 0, "abc");
  // Even an empty text needs one unit for its terminator, so capacity 0 is a failure and not a
  // result of 0.
  expect_format<C>("", -1, 0, "");
  expect_format<C>("-2147483648", 11, 12, "%d", INT_MIN);
  expect_format<C>("", -1, 11, "%d", INT_MIN);
  // Padding counts like text: five units and a terminator need 6. The same holds for padding on
  // the right, as in the "%-3s" case.
  expect_format<C>("", -1, 5, "%5d", 1);
  expect_format<C>("    1", 5, 6, "%5d", 1);
  expect_format<C>("", -1, 3, "%s", "abc");
  expect_format<C>("", -1, 3, "%-3s", "a");
  // A width too large for any integer type must fail as not fitting. If it wrapped round while
  // being read, it could come out small and seem to fit.
  expect_format<C>("", -1, 64, "%99999999999999999999999999d", 1);
  expect_format<C>("", -1, 64, "%-99999999999999999999999999d", 1);
  expect_format<C>("", -1, 64, "%099999999999999999999999999d", 1);
}

// Formats at every capacity from 0 to two past the text: the whole text once
// it and its terminator fit, else -1 and the empty text, and never a write at
// or past the capacity (checked by expect_format's guard).
template <class C, class... Args>
void expect_format_at_every_capacity(const char* expected, const char* pattern, Args... args) {
  const size_t length = std::char_traits<char>::length(expected);
  for (size_t capacity = 0; capacity <= length + 2; ++capacity) {
    // The comparison is strict because of the terminator. For "  A|ff", 6 units long, capacities 0
    // to 6 must fail and 7 and 8 must succeed.
    const bool fits = capacity > length;
    expect_format<C>(fits ? expected : "", fits ? static_cast<int>(length) : -1, capacity, pattern, args...);
  }
}

// Literal runs, texts and padded fields are placed whole or not at all.
TYPED_TEST(Format, BoundedAtEveryCapacity) {
  using C = TypeParam;
  // Small capacities fail after earlier pieces have already fitted. At 15 the date and the space
  // take 11 units and the time needs 8 more, yet the buffer must read as empty, not as the date.
  expect_format_at_every_capacity<C>("2011/04/05 09:03:07 > start", "%s %s > %s", "2011/04/05", "09:03:07", "start");
  expect_format_at_every_capacity<C>("[  abc|abc  |-0042|  -42]", "[%5s|%-5s|%05d|%5d]", "abc", "abc", -42, -42);
  expect_format_at_every_capacity<C>("ab%cd 7 x", "ab%%cd %d %s", 7, "x");
  expect_format_at_every_capacity<C>("literal text only", "literal text only");
  expect_format_at_every_capacity<C>("", "%s", "");
  expect_format_at_every_capacity<C>("  A|ff", "%3c|%x", 'A', 255);
}

TYPED_TEST(Format, NoLengthLimitBeyondTheDestination) {
  using C = TypeParam;
  // The text is long enough to expose a fixed internal buffer of a smaller size. A capacity of
  // 3001 just fits; 3000 lacks the unit for the terminator.
  const std::string long_text(3000, 'q');
  expect_format<C>(long_text.c_str(), 3000, 3001, "%s", long_text.c_str());
  expect_format<C>("", -1, 3000, "%s", long_text.c_str());
  const std::string padded = std::string(1999, ' ') + "7";
  expect_format<C>(padded.c_str(), 2000, 4096, "%2000d", 7);
}

// The units are compared one by one because a string comparison, as in expect_format, would stop
// at the embedded zero and miss the b after it.
TYPED_TEST(Format, CharacterZeroIsWrittenAndCounted) {
  using C = TypeParam;
  const std::basic_string<C> pattern = widen<C>("a%cb");
  GuardedBuffer<C> buffer(8);
  EXPECT_EQ(qz::format<C>(buffer.get(), 8, pattern.c_str(), 0), 3);
  EXPECT_EQ(buffer[0], C('a'));
  EXPECT_EQ(buffer[1], C(0));
  EXPECT_EQ(buffer[2], C('b'));
  EXPECT_EQ(buffer[3], C(0));
}

TEST(FormatUnits, NarrowTextsAndCharactersKeepTheirBytes) {
  char buffer[16];
  // The result counts bytes, not characters: two brackets and four bytes. The 0x5c bytes, the code
  // of a backslash, get no special treatment.
  EXPECT_EQ(qz::format<char>(buffer, sizeof buffer, "[%s]", "\x83\x5c\x95\x5c"), 6);
  EXPECT_STREQ(buffer, "[\x83\x5c\x95\x5c]");
  EXPECT_EQ(qz::format<char>(buffer, sizeof buffer, "%c", static_cast<char>(0x83)), 1);
  // Plain char may be signed, in which case 0x83 would compare as a negative number without the
  // cast.
  EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0x83);
}

TEST(FormatUnits, WideCharactersKeepTheirUnit) {
  WCHAR buffer[16];
  // The capacity is in units, so sizeof would be wrong for a WCHAR buffer. %c must keep the full
  // unit 0x3042 and not cut it to a byte, and %s takes text of the buffer's own width.
  EXPECT_EQ(qz::format<WCHAR>(buffer, 16, WIDE("%c%s"), 0x3042, WIDE("\u3044")), 2);
  EXPECT_EQ(static_cast<unsigned>(buffer[0]), 0x3042u);
  EXPECT_EQ(static_cast<unsigned>(buffer[1]), 0x3044u);
  EXPECT_EQ(static_cast<unsigned>(buffer[2]), 0u);
}

// format_list serves callers that take their own variable arguments.
template <class C>
int forward(C* buffer, size_t capacity, const C* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  // The result is saved because va_end must run before the return. Once format_list has read from
  // args, its value is indeterminate, so nothing else may use it here.
  const int result = qz::format_list(buffer, capacity, pattern, args);
  va_end(args);
  return result;
}

TEST(FormatUnits, FormatListTakesAVaList) {
  char buffer[16];
  EXPECT_EQ(forward<char>(buffer, sizeof buffer, "%s-%03d", "ab", 7), 6);
  EXPECT_STREQ(buffer, "ab-007");
}

}  // namespace
