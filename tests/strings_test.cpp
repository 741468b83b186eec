// Strings and string lists: counting, bounded copying, trimming, splitting,
// quoting and password texts, narrow and wide.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "by_width.h"
#include "frame/allocator.h"
#include "qzutil.h"
#include "test_support.h"

namespace {

using qztest::ExactText;
using qztest::GuardedBuffer;
using qztest::show;

// The ASCII text as a text of C (each byte one unit).
template <class C>
std::basic_string<C> T(const char* ascii) {
  return qztest::widen<C>(ascii);
}

using namespace qzwidth;

// Declared but never defined, so a character type other than the two specialised below stops the
// compilation instead of picking a wrong list struct.
template <class C> struct ListOf;
template <> struct ListOf<char> { using type = QZ_STRLISTA; };
template <> struct ListOf<WCHAR> { using type = QZ_STRLISTW; };

// The entries of a list as strings.
template <class L>
auto entries(const L& list) {
  using C = std::remove_pointer_t<std::remove_pointer_t<decltype(list.items)>>;
  // C is what is left of the type of items after two pointers are taken off, so one body serves
  // both list structs. The strings are copies and stay valid after the list has been released.
  std::vector<std::basic_string<C>> out;
  // With a count of 0 the loop never reads items, so a list whose items is null gives an empty
  // vector.
  for (int i = 0; i < list.count; ++i) out.emplace_back(list.items[i]);
  return out;
}

// Builds the expected side of a comparison with entries(), in the same vector type, so the two can
// be compared with == and printed by the test library.
template <class C>
std::vector<std::basic_string<C>> Ts(const std::vector<const char*>& ascii) {
  std::vector<std::basic_string<C>> out;
  for (const char* a : ascii) out.push_back(T<C>(a));
  return out;
}

// Each typed test runs once for char and once for WCHAR. What holds for one width only, such as
// double-byte characters, is tested in plain TESTs or split off by sizeof(C).
template <class C>
class StringsTest : public ::testing::Test {};
using CharTypes = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(StringsTest, CharTypes);

// ---------------------------------------------------------------------------
// Splitting

struct SplitCase {
  const char* text;
  char delimiter;
  // Non-zero drops the double quotes of a field, 0 keeps them as ordinary characters. Neither
  // value lets a quoted delimiter join two fields.
  int quoted;
  // In text order, with an empty string for an empty field. The size must be the number of
  // delimiters plus one, because expect_split also checks the count against the text.
  std::vector<const char*> fields;
};

// Well-formed texts: the fields as the split defines them.
const SplitCase kWellFormedSplits[] = {
    {"a,b,c", ',', 0, {"a", "b", "c"}},
    {"a,,b", ',', 0, {"a", "", "b"}},
    {"a,", ',', 0, {"a", ""}},
    {",a", ',', 0, {"", "a"}},
    {",", ',', 0, {"", ""}},
    {",,", ',', 1, {"", "", ""}},
    {"abc", ',', 0, {"abc"}},
    {"abc", ',', 1, {"abc"}},
    {"\"a\",\"bc\",\"d\"", ',', 1, {"a", "bc", "d"}},
    {"10, 20", ',', 1, {"10", " 20"}},
    {"a,\"b\"", ',', 0, {"a", "\"b\""}},
    {"2011/03/04", '/', 1, {"2011", "03", "04"}},
    {"12:34:56", ':', 1, {"12", "34", "56"}},
    {"x y", ' ', 0, {"x", "y"}},
};

// Texts outside the well-formed ones: still one entry per delimiter plus one,
// every entry from its own field, the field's double quotes dropped when quoted.
const SplitCase kIllFormedSplits[] = {
    // The step after an enclosed field would carry the position past the end.
    {"\"a\",b,c", ',', 1, {"a", "b", "c"}},
    {"\"a\",b", ',', 1, {"a", "b"}},
    {"a,\"b\",c", ',', 1, {"a", "b", "c"}},
    // A delimiter between double quotes still ends a field.
    {"\"a,b\",c", ',', 1, {"a", "b", "c"}},
    // A quote inside a field.
    {"a\"b,c", ',', 1, {"ab", "c"}},
    {"x\"\"y,z", ',', 1, {"xy", "z"}},
    // Empty enclosed fields.
    {"\"a\",\"\",\"b\"", ',', 1, {"a", "", "b"}},
    {"\"\"", ',', 1, {""}},
    {"\"", ',', 1, {""}},
    {"\",", ',', 1, {"", ""}},
    {"\"a\",", ',', 1, {"a", ""}},
    // Without quote handling, a text that begins with a double quote: quotes are
    // ordinary characters.
    {"\"a\",\"b\"", ',', 0, {"\"a\"", "\"b\""}},
    {"\"a,b\"", ',', 0, {"\"a", "b\""}},
    {"\"", ',', 0, {"\""}},
};

// Splits one case and checks it twice: the count against an independent delimiter count, the
// contents against the table. For "a,,b" there are two commas, so three entries: "a", "" and "b".
// A comma inside double quotes counts as well.
template <class C>
void expect_split(const SplitCase& c) {
  using L = typename ListOf<C>::type;
  const std::basic_string<C> text = T<C>(c.text);
  // The split gets a copy without slack behind the terminator, so that reading on past the end
  // shows up under the address sanitizer.
  ExactText<C> exact(text.c_str());
  L list{0, nullptr};
  // A fatal assertion leaves only this helper. The loop in the calling test goes on with its next
  // case.
  ASSERT_EQ(string_split(exact.get(), static_cast<C>(c.delimiter), &list, c.quoted), 1) << c.text;
  EXPECT_EQ(list.count, get_code_count(text.c_str(), static_cast<C>(c.delimiter)) + 1) << c.text;
  EXPECT_EQ(entries(list), Ts<C>(c.fields)) << c.text << " quoted " << c.quoted;
  // A successful split leaves the array and the entries to the caller, who has to release them
  // through this call.
  delete_str_list(&list);
}

TYPED_TEST(StringsTest, SplitWellFormedTexts) {
  for (const SplitCase& c : kWellFormedSplits) expect_split<TypeParam>(c);
}

// The same checks as for the well-formed texts. The point is that stray, unclosed or enclosing
// quotes change neither the number of entries nor which field an entry is taken from.
TYPED_TEST(StringsTest, SplitIllFormedTextsKeepTheCountAndStayInTheText) {
  for (const SplitCase& c : kIllFormedSplits) expect_split<TypeParam>(c);
}

TYPED_TEST(StringsTest, SplitRefusesTheEmptyText) {
  using C = TypeParam;
  // Starts with a count of 7 and a pointer that was never allocated. The zero and null expected
  // below can then only come from the split itself, which must overwrite the old values without
  // trying to release them.
  typename ListOf<C>::type list{7, reinterpret_cast<C**>(&list)};
  const C empty[1] = {0};
  EXPECT_EQ(string_split(empty, C(','), &list, 1), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  // The comma variant refuses the empty text in the same way. Nothing was allocated by either
  // call, so there is nothing to release.
  EXPECT_EQ(string_csv(empty, &list, 0), 0);
  EXPECT_EQ(list.count, 0);
}

TYPED_TEST(StringsTest, CSVSplitsAtTheComma) {
  using C = TypeParam;
  typename ListOf<C>::type list{0, nullptr};
  // The temporary text is gone once this statement ends, while the entries are compared in the
  // next one. They must therefore own their characters and not point into the text.
  ASSERT_EQ(string_csv(T<C>("\"x\",\"y z\"").c_str(), &list, 1), 1);
  EXPECT_EQ(entries(list), Ts<C>({"x", "y z"}));
  delete_str_list(&list);
  // The semicolon stays inside its field, so "a;b,c" gives two entries and not three.
  ASSERT_EQ(string_csv(T<C>("a;b,c").c_str(), &list, 0), 1);
  EXPECT_EQ(entries(list), Ts<C>({"a;b", "c"}));
  delete_str_list(&list);
}

TYPED_TEST(StringsTest, SplitEntriesHaveRoomForTheFieldAndTwoMore) {
  // Every entry is zero-filled beyond its text: the field length plus two units.
  using C = TypeParam;
  typename ListOf<C>::type list{0, nullptr};
  ASSERT_EQ(string_split(T<C>("\"ab\",\"c\"").c_str(), C(','), &list, 1), 1);
  // Fatal, because the loop below reads the first entry and would go through a null pointer if the
  // list were empty.
  ASSERT_EQ(list.count, 2);
  // "ab" with its quotes is 4 units: an entry of 6, holding "ab" and zeros.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(list.items[0][i], C(0));
  delete_str_list(&list);
}

TYPED_TEST(StringsTest, ListFilledReleasedAndFilledAgain) {
  using C = TypeParam;
  typename ListOf<C>::type list{0, nullptr};
  // The number of live blocks is compared with a value taken at the start, so blocks held
  // elsewhere in the program don't disturb the test.
  const long before = qz::test_hooks::live_blocks();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(string_csv(T<C>("one,,three").c_str(), &list, 0), 1);
    EXPECT_EQ(entries(list), Ts<C>({"one", "", "three"}));
    // One block for the array and one for each of the three entries. The empty middle field has a
    // block of its own too.
    EXPECT_EQ(qz::test_hooks::live_blocks(), before + 4);
    delete_str_list(&list);
    // Releasing also resets the list, and that is what lets the next round fill the same variable
    // again.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(qz::test_hooks::live_blocks(), before);
  }
}

TYPED_TEST(StringsTest, SplitAllocationFailureAtEveryAllocation) {
  using C = TypeParam;
  // Three commas make four entries, among them an empty one, so that a failure can also fall on
  // the block of an empty field.
  const std::basic_string<C> text = T<C>("\"a\",\"bb\",,\"ccc\"");
  // The array and one block per entry: five allocations.
  for (long nth = 1; nth <= 5; ++nth) {
    typename ListOf<C>::type list{0, nullptr};
    const long before = qz::test_hooks::live_blocks();
    // The failure is armed right before the call and switched off with 0 right after it. The
    // result is kept in a variable so that the checks run only once the hook is off again.
    qz::test_hooks::fail_allocation(nth);
    const int result = string_split(text.c_str(), C(','), &list, 1);
    qz::test_hooks::fail_allocation(0);
    // The split succeeds as a whole or not at all. When the third allocation fails, the array and
    // the first entry already exist. They have to be released again, and the list must not show a
    // partial count.
    EXPECT_EQ(result, 0) << "failing allocation " << nth;
    EXPECT_EQ(list.count, 0) << nth;
    EXPECT_EQ(list.items, nullptr) << nth;
    EXPECT_EQ(qz::test_hooks::live_blocks(), before) << nth;
  }
  typename ListOf<C>::type list{0, nullptr};
  // A sixth allocation never happens, so this split succeeds. It also proves that the loop above
  // reached every allocation: a split that took six would fail here.
  qz::test_hooks::fail_allocation(6);
  EXPECT_EQ(string_split(text.c_str(), C(','), &list, 1), 1);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(entries(list), Ts<C>({"a", "bb", "", "ccc"}));
  delete_str_list(&list);
}

// The bytes 83 5C 5C 78 are one double-byte character, a backslash and x, hence two entries. A
// split by single bytes would find two delimiters and give three. Some literals are written in two
// pieces because a hex escape would otherwise swallow a following letter such as A.
TEST(SplitNarrow, ADoubleByteCharacterIsNeverADelimiter) {
  struct Case {
    const char* text;
    char delimiter;
    // Plain strings instead of ASCII texts to be widened, because the expected fields hold bytes
    // above 0x7F.
    std::vector<std::string> fields;
  } cases[] = {
      // ソ (0x83 0x5C) ends in the backslash's byte.
      {"\x83\x5C\x5C" "x", '\\', {"\x83\x5C", "x"}},
      {"\x83\x5C", '\\', {"\x83\x5C"}},
      // ア (0x83 0x41) ends in the byte of A.
      {"\x83\x41" "A\x83\x41", 'A', {"\x83\x41", "\x83\x41"}},
      // A lead byte before the terminator is a character of its own.
      {"a,\x83", ',', {"a", "\x83"}},
      {"\"\x83\x5C\",\"\x95\x5C\"", ',', {"\x83\x5C", "\x95\x5C"}},
  };
  for (const Case& c : cases) {
    ExactText<char> exact(c.text);
    QZ_STRLISTA list{0, nullptr};
    // Quote handling is on for every case, although only the last text contains quotes. The
    // message shows the bytes in hex, as they need not be printable.
    ASSERT_EQ(QZ_StringSplitA(exact.get(), c.delimiter, &list, 1), 1) << qztest::hex(c.text);
    EXPECT_EQ(entries(list), c.fields) << qztest::hex(c.text);
    QZ_DeleteStrListA(&list);
  }
}

// ---------------------------------------------------------------------------
// Counting and finding

TYPED_TEST(StringsTest, CountAndFindACharacter) {
  using C = TypeParam;
  struct Case {
    const char* text;
    char character;
    int count;
    // The index of the first match, or the length of the text if there is none: "abc" searched for
    // a comma gives 3, the place of the terminator, and the empty text gives 0.
    int position;
  } cases[] = {
      {"a,b,,c", ',', 3, 1}, {"", ',', 0, 0},   {"abc", ',', 0, 3},
      {",x", ',', 1, 0},     {"xxx", 'x', 3, 0}, {"abc", 'c', 1, 2},
  };
  for (const Case& c : cases) {
    ExactText<C> text(T<C>(c.text).c_str());
    EXPECT_EQ(get_code_count(text.get(), static_cast<C>(c.character)), c.count) << c.text;
    EXPECT_EQ(get_code_length(text.get(), static_cast<C>(c.character)), c.position) << c.text;
  }
}

TEST(CountNarrow, TrailBytesAreNeverCountedOrFound) {
  struct Case {
    const char* text;
    char character;
    int count;
    // Counted in bytes, not in characters. In the text ソ, backslash, A the letter is the third
    // character but stands at byte 3, as ソ takes bytes 0 and 1. A character that isn't found gives
    // the length in bytes.
    int position;
  } cases[] = {
      {"\x83\x5C\x5C\x41", '\\', 1, 2},  // ソ, backslash, A
      {"\x83\x5C\x5C\x41", 'A', 1, 3},
      {"\x83\x41\x83\x41", 'A', 0, 4},     // アア
      {"\x95\x5C", '\\', 0, 2},             // 表
      {"\x83", '\\', 0, 1},                  // a lone lead byte
  };
  for (const Case& c : cases) {
    ExactText<char> text(c.text);
    EXPECT_EQ(QZ_GetCodeCountA(text.get(), c.character), c.count) << qztest::hex(c.text);
    EXPECT_EQ(QZ_GetCodeLengthA(text.get(), c.character), c.position) << qztest::hex(c.text);
  }
}

// ---------------------------------------------------------------------------
// Copying up to a delimiter

struct CopyCase {
  const char* text;
  char delimiter;
  // The most units to copy, without the terminator: a limit of 2 turns "abc,def" into "ab" and
  // needs a buffer of three. Zero and negative limits copy nothing but still end the buffer with a
  // terminator.
  int limit;
  int quoted;
  const char* expected;
};

// With quote handling a delimiter inside open quotes does not end the copy, unlike in the split:
// "a,b" in quotes followed by ,c gives a,b here, while the split makes three fields of it. Without
// quote handling the copy stops at the first comma and keeps the opening quote.
const CopyCase kCopyUntil[] = {
    {"abc,def", ',', 100, 0, "abc"},
    {"abc,def", ',', 2, 0, "ab"},
    {"abc,def", ',', 3, 0, "abc"},
    {"abc,def", ',', 0, 0, ""},
    {"abc,def", ',', -1, 0, ""},
    {"abc", ',', 100, 0, "abc"},
    {"", ',', 100, 1, ""},
    {"\"a,b\",c", ',', 100, 1, "a,b"},
    {"\"a,b\",c", ',', 100, 0, "\"a"},
    // The quote after a quote that switched the state is taken as a character.
    {"x\"\"y,z", ',', 100, 1, "x\"y,z"},
    {"ab\"", ',', 100, 1, "ab"},
    // A quote at position 0 with limit 1 still copies the character after it.
    {"\"bc", ',', 1, 1, "b"},
    {"\"", ',', 100, 1, ""},
    {"a\"", ',', 100, 1, "a"},
    {"\"a", ',', 100, 1, "a"},
};

TYPED_TEST(StringsTest, CopyUntilTheDelimiter) {
  using C = TypeParam;
  for (const CopyCase& c : kCopyUntil) {
    ExactText<C> text(T<C>(c.text).c_str());
    const std::basic_string<C> expected = T<C>(c.expected);
    // Exactly the room the copy needs: anything more written spoils the canary.
    GuardedBuffer<C> buffer(static_cast<int>(expected.size()) + 1);
    // The limit is mostly 100 while the buffer holds only the expected text and its terminator.
    // The function can't know that size, so it must write what it copies and no more; clearing up
    // to the limit would spoil the canary.
    EXPECT_EQ(string_copy_ex(buffer.get(), text.get(), static_cast<C>(c.delimiter), c.limit, c.quoted),
              static_cast<int>(expected.size()))
        << c.text << " limit " << c.limit;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), expected) << c.text << " limit " << c.limit;
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
}

// The limit counts bytes, and a character that would cross it is left out. With a limit of 2 the
// bytes 61 83 5C give only the a, since the next character would end at 3. With a limit of 1 a
// leading ソ gives the empty text.
TEST(CopyNarrow, ADoubleByteCharacterIsCopiedWholeOrNotAtAll) {
  const CopyCase cases[] = {
      {"\x83\x5C\x5C", '\\', 100, 0, "\x83\x5C"},
      {"\x83\x5C\x5C", '\\', 1, 0, ""},
      {"\x83\x5C\x5C", '\\', 2, 0, "\x83\x5C"},
      {"a\x83\x5C", ',', 2, 0, "a"},
      {"\"\x83\x5C,\"", ',', 100, 1, "\x83\x5C,"},
      {"\x83\x41\x41", 'A', 100, 0, "\x83\x41"},
  };
  for (const CopyCase& c : cases) {
    ExactText<char> text(c.text);
    GuardedBuffer<char> buffer(static_cast<int>(std::strlen(c.expected)) + 1);
    // The result is the number of bytes written, not the number of characters: a copied ソ counts
    // as 2.
    EXPECT_EQ(QZ_StringCopyExA(buffer.get(), text.get(), c.delimiter, c.limit, c.quoted),
              static_cast<int>(std::strlen(c.expected)))
        << qztest::hex(c.text) << " limit " << c.limit;
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.text);
    EXPECT_TRUE(buffer.intact());
  }
}

// limit is also the capacity of the buffer here.
const CopyCase kCopyAfter[] = {
    {"key=value", '=', 100, 0, "value"},
    {"key=value", '=', 6, 0, "value"},
    {"key=value", '=', 5, 0, ""},  // the remainder does not fit: refused whole
    {"abcdef", '=', 4, 0, "f"},    // position 4 stops the scan, its character is skipped
    {"a=", '=', 100, 0, ""},
    {"=a", '=', 100, 0, "a"},
    {"\"a=b\"=c", '=', 100, 1, "c"},
    {"\"a=b\"=c", '=', 100, 0, "b\"=c"},
    // No delimiter outside quotes: nothing follows the end of the text.
    {"abc", '=', 100, 0, ""},
    {"abcd", '=', 4, 0, ""},
    {"\"a=b", '=', 100, 1, ""},
    {"", '=', 100, 0, ""},
};

// The scan stops at the delimiter or at position limit, one character is skipped there, and the
// rest is copied if it fits with its terminator. "key=value" leaves five units and so needs a
// limit of 6; with 5 the buffer gets the empty text. "abcdef" with a limit of 4 stops at e, skips
// it and leaves "f".
TYPED_TEST(StringsTest, CopyAfterTheDelimiter) {
  using C = TypeParam;
  for (const CopyCase& c : kCopyAfter) {
    ExactText<C> text(T<C>(c.text).c_str());
    // The buffer has exactly limit units, because this function takes the limit as the capacity
    // with the terminator included.
    GuardedBuffer<C> buffer(c.limit);
    const std::basic_string<C> expected = T<C>(c.expected);
    EXPECT_EQ(string_copy_ex_after(buffer.get(), text.get(), static_cast<C>(c.delimiter), c.limit, c.quoted),
              static_cast<int>(expected.size()))
        << c.text << " limit " << c.limit;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), expected) << c.text << " limit " << c.limit;
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
}

// With no capacity at all, not even a terminator may be written. That differs from a remainder
// which is too long for a positive limit, where the buffer becomes the empty text.
TYPED_TEST(StringsTest, CopyAfterWithoutRoomLeavesTheBufferAlone) {
  using C = TypeParam;
  for (int limit : {0, -1, -100}) {
    C buffer[4] = {C('q'), C('r'), C('s'), 0};
    EXPECT_EQ(string_copy_ex_after(buffer, T<C>("a=b").c_str(), C('='), limit, 0), 0) << limit;
    EXPECT_EQ(std::basic_string<C>(buffer), T<C>("qrs")) << limit;
  }
}

// In the last case a takes byte 0 and ソ bytes 1 and 2, so with a limit of 2 the scan ends at byte
// 1. Skipping a single byte there would leave the trail byte 5C in front of the x.
TEST(CopyAfterNarrow, TheCharacterAtTheStopIsSkippedWhole) {
  const CopyCase cases[] = {
      {"\x83\x5C\\x", '\\', 100, 0, "x"},
      {"\x83\x5C\x5C\x83\x5C", '\\', 100, 0, "\x83\x5C"},
      // The scan stops before ソ, which does not lie before the limit; ソ goes whole.
      {"a\x83\x5Cx", '=', 2, 0, "x"},
  };
  for (const CopyCase& c : cases) {
    ExactText<char> text(c.text);
    GuardedBuffer<char> buffer(c.limit);
    EXPECT_EQ(QZ_StringCopyExAfterA(buffer.get(), text.get(), c.delimiter, c.limit, c.quoted),
              static_cast<int>(std::strlen(c.expected)))
        << qztest::hex(c.text);
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.text);
    EXPECT_TRUE(buffer.intact());
  }
}

// ---------------------------------------------------------------------------
// Copying a length

TYPED_TEST(StringsTest, CopyALength) {
  using C = TypeParam;
  struct Case {
    const char* text;
    int length;
    int capacity;
    // A success returns the requested length, not the number of characters found: 4 units asked of
    // "ab" return 4. The length must be at least 1 and less than the capacity, otherwise the
    // result is 0.
    int result;
    const char* expected;  // null: buffer untouched
  } cases[] = {
      {"abcdef", 3, 10, 3, "abc"}, {"ab", 4, 10, 4, "ab"},    {"abcdef", 9, 10, 9, "abcdef"},
      {"abcdef", 10, 10, 0, nullptr}, {"abcdef", 0, 10, 0, nullptr}, {"abcdef", -1, 10, 0, nullptr},
      {"abcdef", 3, 0, 0, nullptr}, {"abcdef", 1, 1, 0, nullptr},  {"", 2, 3, 2, ""},
      // A text longer than the capacity still gives its first characters.
      {"abcdefghijklmnop", 3, 5, 3, "abc"},
  };
  for (const Case& c : cases) {
    ExactText<C> text(T<C>(c.text).c_str());
    // A capacity of 0 still gets a buffer of one unit, so that there is a place to look for a
    // forbidden write. The # filling tells an untouched buffer from a cleared one.
    GuardedBuffer<C> buffer(c.capacity > 0 ? c.capacity : 1, C('#'));
    EXPECT_EQ(string_length_copy(text.get(), buffer.get(), c.length, c.capacity), c.result)
        << c.text << " " << c.length << "/" << c.capacity;
    if (c.expected) {
      EXPECT_EQ(std::basic_string<C>(buffer.get()), T<C>(c.expected)) << c.text;
      // After a success all the units behind the text are zero up to the capacity: for "abc" in a
      // buffer of ten, the indexes 3 to 9.
      for (int i = static_cast<int>(std::strlen(c.expected)); i < c.capacity; ++i)
        EXPECT_EQ(buffer[i], C(0)) << c.text << " at " << i;
    } else {
      // A length or capacity that is refused outright writes nothing, not even a terminator, so
      // the filling must still be there.
      EXPECT_EQ(buffer[0], C('#')) << c.text << " " << c.length << "/" << c.capacity;
    }
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
  C buffer[4] = {C('#'), 0, 0, 0};
  // The cast gives the null pointer a character type, which a bare nullptr lacks. A null text and
  // a null buffer both give 0.
  EXPECT_EQ(string_length_copy(static_cast<const C*>(nullptr), buffer, 1, 4), 0);
  EXPECT_EQ(string_length_copy(T<C>("ab").c_str(), static_cast<C*>(nullptr), 1, 4), 0);
  EXPECT_EQ(buffer[0], C('#'));
}

// The length counts characters while the capacity counts bytes. Two of these characters take four
// bytes and a terminator, so a capacity of 5 is just enough, and three need 7. Three with a
// capacity of 4 pass as UTF-16 units (3 + 1) but would need 7 bytes, so they are refused.
TEST(LengthCopyNarrow, CountsCharactersThroughUtf16) {
  const char* aiu = "\x82\xA0\x82\xA2\x82\xA4";  // あいう
  struct Case {
    int length;
    int capacity;
    int result;
    const char* expected;
  } cases[] = {
      {2, 10, 2, "\x82\xA0\x82\xA2"},
      {2, 5, 2, "\x82\xA0\x82\xA2"},
      {3, 7, 3, "\x82\xA0\x82\xA2\x82\xA4"},
      // Three characters fit as UTF-16 units but not as six bytes: refused.
      {3, 4, 0, ""},
      {1, 2, 0, ""},
  };
  for (const Case& c : cases) {
    ExactText<char> text(aiu);
    GuardedBuffer<char> buffer(c.capacity, '#');
    EXPECT_EQ(QZ_StringLengthCopyA(text.get(), buffer.get(), c.length, c.capacity), c.result)
        << c.length << "/" << c.capacity;
    // A refusal that comes from the byte size empties the buffer: the # filling is gone and the
    // empty text is expected. A refused length in the test above leaves the filling alone.
    EXPECT_STREQ(buffer.get(), c.expected) << c.length << "/" << c.capacity;
    EXPECT_TRUE(buffer.intact());
  }
}

// ---------------------------------------------------------------------------
// Trimming and zero suppression

enum class Trimmer { kLeft, kRight, kBoth, kZeros };

struct TrimCase {
  Trimmer trimmer;
  const char* text;
  // Zero in the kZeros cases, where run_trim does not pass it on.
  char character;
  // Includes the terminator, so a result of three units needs 4.
  int capacity;
  const char* expected;
};

// Brings the four functions to one signature, so that a table or a loop can choose between them by
// value.
template <class C>
int run_trim(Trimmer t, C* buffer, const C* text, int capacity, C character) {
  switch (t) {
    case Trimmer::kLeft: return string_trim_left(buffer, text, capacity, character);
    case Trimmer::kRight: return string_trim_right(buffer, text, capacity, character);
    case Trimmer::kBoth: return string_trim(buffer, text, capacity, character);
    case Trimmer::kZeros: return string_zero_suppress(buffer, text, capacity);
  }
  // Reached only with a value outside the enumeration. No expected length is negative, so such a
  // call fails its check.
  return -2;
}

// The right trim is measured by its result: "abc" with two blanks fits in 4. Trimming both sides
// is measured after the left trim, so "ab" between two blanks on each side needs 5, although the
// result alone would fit in 3. Zero suppression stops at the first character that isn't a zero,
// hence ".50" from "0.50", nothing from "000" and no change after a sign or a blank.
const TrimCase kTrims[] = {
    {Trimmer::kLeft, "  ab ", ' ', 100, "ab "},
    {Trimmer::kRight, "  ab ", ' ', 100, "  ab"},
    {Trimmer::kBoth, "  ab ", ' ', 100, "ab"},
    {Trimmer::kLeft, "   ", ' ', 100, ""},
    {Trimmer::kRight, "   ", ' ', 100, ""},
    {Trimmer::kBoth, "   ", ' ', 100, ""},
    {Trimmer::kLeft, "", ' ', 100, ""},
    {Trimmer::kRight, "", ' ', 100, ""},
    {Trimmer::kBoth, "", ' ', 100, ""},
    {Trimmer::kBoth, "xxaxx", 'x', 100, "a"},
    {Trimmer::kBoth, "xxaxx", ' ', 100, "xxaxx"},
    {Trimmer::kRight, "a b  ", ' ', 100, "a b"},
    {Trimmer::kLeft, "\t x", '\t', 100, " x"},
    {Trimmer::kZeros, "000123", 0, 100, "123"},
    {Trimmer::kZeros, "0", 0, 100, ""},
    {Trimmer::kZeros, "000", 0, 100, ""},
    {Trimmer::kZeros, "-0012", 0, 100, "-0012"},
    {Trimmer::kZeros, " 012", 0, 100, " 012"},
    {Trimmer::kZeros, "0.50", 0, 100, ".50"},
    {Trimmer::kZeros, "00a", 0, 100, "a"},
    {Trimmer::kZeros, "100", 0, 100, "100"},
    // Capacities: a result that does not fit is refused whole.
    {Trimmer::kLeft, "abc", ' ', 3, ""},
    {Trimmer::kLeft, "abc", ' ', 4, "abc"},
    {Trimmer::kLeft, "abc", ' ', 1, ""},
    {Trimmer::kRight, "abc  ", ' ', 4, "abc"},
    {Trimmer::kRight, "abc  ", ' ', 3, ""},
    {Trimmer::kBoth, "  ab  ", ' ', 5, "ab"},   // "ab  " fits after the left trim
    {Trimmer::kBoth, "  ab  ", ' ', 4, ""},     // "ab  " does not
    {Trimmer::kZeros, "00123", 0, 4, "123"},
    {Trimmer::kZeros, "00123", 0, 3, ""},
};

TYPED_TEST(StringsTest, TrimAndSuppressZeros) {
  using C = TypeParam;
  for (const TrimCase& c : kTrims) {
    ExactText<C> text(T<C>(c.text).c_str());
    GuardedBuffer<C> buffer(c.capacity);
    const std::basic_string<C> expected = T<C>(c.expected);
    // The result is the length written. A refused text gives 0 and an empty buffer, the same as a
    // text that was trimmed away entirely, so a caller can't tell the two apart.
    EXPECT_EQ(run_trim<C>(c.trimmer, buffer.get(), text.get(), c.capacity, static_cast<C>(c.character)),
              static_cast<int>(expected.size()))
        << static_cast<int>(c.trimmer) << " [" << c.text << "] " << c.capacity;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), expected)
        << static_cast<int>(c.trimmer) << " [" << c.text << "] " << c.capacity;
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
}

// A right trim has to know where characters begin. In 83 41 41 the last byte is the letter A and
// goes, while the 41 before it belongs to ア and stays. Going back byte by byte would remove both
// and leave a lone lead byte. The two bytes that remain need a capacity of 3.
TEST(TrimNarrow, NeverTakesATrailByteForTheTrimCharacter) {
  const TrimCase cases[] = {
      {Trimmer::kLeft, "\x82\xA0\x82\xA2\x82\xA4", ' ', 100, "\x82\xA0\x82\xA2\x82\xA4"},
      {Trimmer::kLeft, "\x81\x40" "a", ' ', 100, "\x81\x40" "a"},   // a full-width blank stays
      {Trimmer::kBoth, "\x81\x40" "a\x81\x40", ' ', 100, "\x81\x40" "a\x81\x40"},
      {Trimmer::kRight, "\x83\x41\x41", 'A', 100, "\x83\x41"},      // アA
      {Trimmer::kRight, "\x83\x41", 'A', 100, "\x83\x41"},
      {Trimmer::kLeft, "A\x83\x41", 'A', 100, "\x83\x41"},
      {Trimmer::kBoth, "\\\x83\x5C\\", '\\', 100, "\x83\x5C"},    // backslash, ソ, backslash
      {Trimmer::kRight, "\x83\x5C\x5C", '\\', 100, "\x83\x5C"},
      {Trimmer::kRight, "a \x83", ' ', 100, "a \x83"},                 // a lone lead byte at the end
      {Trimmer::kZeros, "\x82\x4F\x82\x50", 0, 100, "\x82\x4F\x82\x50"},  // ０１
      {Trimmer::kRight, "\x83\x41\x41", 'A', 2, ""},
      {Trimmer::kRight, "\x83\x41\x41", 'A', 3, "\x83\x41"},
  };
  for (const TrimCase& c : cases) {
    ExactText<char> text(c.text);
    GuardedBuffer<char> buffer(c.capacity);
    EXPECT_EQ(run_trim<char>(c.trimmer, buffer.get(), text.get(), c.capacity, c.character),
              static_cast<int>(std::strlen(c.expected)))
        << qztest::hex(c.text);
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.text);
    EXPECT_TRUE(buffer.intact());
  }
}

// ---------------------------------------------------------------------------
// Quoted texts

struct QuotedCase {
  const char* text;
  // A marker may be longer than one character, and both markers may be the same.
  const char* opening;
  const char* closing;
  // Room for the extracted text and its terminator: the six units of "[abcdef]" need 7. The length
  // of the searched text does not matter.
  int capacity;
  const char* expected;
};

// The first opening marker counts, then the first closing marker after it. "a[b]c[d]" gives "b",
// "]a[" gives nothing because its closing marker comes too early, and "|a|b|" gives "a" because
// the second search starts behind the opening. Half a marker, as in "x<<abc>", is no match.
const QuotedCase kQuoted[] = {
    {"name=\"value\";", "\"", "\"", 100, "value"},
    {"a[b]c[d]", "[", "]", 100, "b"},
    {"a[b", "[", "]", 100, ""},
    {"[]", "[", "]", 100, ""},
    {"ab", "[", "]", 100, ""},
    {"]a[", "[", "]", 100, ""},
    {"x<<abc>>y", "<<", ">>", 100, "abc"},
    {"{{x}", "{{", "}", 100, "x"},
    {"|a|b|", "|", "|", 100, "a"},
    {"x<<abc>", "<<", ">>", 100, ""},
    {"<", "<<", ">>", 100, ""},
    {"[abcdef]", "[", "]", 6, ""},
    {"[abcdef]", "[", "]", 7, "abcdef"},
    {"[abcdef]", "[", "]", 1, ""},
    // Empty markers extract nothing.
    {"[a]", "", "]", 100, ""},
    {"[a]", "[", "", 100, ""},
    {"", "", "", 100, ""},
};

TYPED_TEST(StringsTest, GetQuotedText) {
  using C = TypeParam;
  for (const QuotedCase& c : kQuoted) {
    ExactText<C> text(T<C>(c.text).c_str());
    ExactText<C> opening(T<C>(c.opening).c_str());
    ExactText<C> closing(T<C>(c.closing).c_str());
    // Filled with # so that the check for zeros below proves the function cleared the buffer
    // itself, also when it found nothing.
    GuardedBuffer<C> buffer(c.capacity, C('#'));
    const std::basic_string<C> expected = T<C>(c.expected);
    EXPECT_EQ(string_get_quoted(text.get(), buffer.get(), c.capacity, opening.get(), closing.get()),
              static_cast<int>(expected.size()))
        << c.text << " " << c.opening << c.closing << " " << c.capacity;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), expected) << c.text;
    // The whole buffer is zero-filled, whether something was extracted or not.
    for (int i = static_cast<int>(expected.size()); i < c.capacity; ++i)
      EXPECT_EQ(buffer[i], C(0)) << c.text << " at " << i;
    EXPECT_TRUE(buffer.intact()) << c.text;
  }
}

// Null arguments and a capacity of 0 or less are refused before the buffer is touched. A search
// without a match is different: it clears the whole buffer.
TYPED_TEST(StringsTest, GetQuotedRefusesNullsAndNoRoomUntouched) {
  using C = TypeParam;
  const std::basic_string<C> text = T<C>("[a]"), open = T<C>("["), close = T<C>("]");
  C buffer[4] = {C('#'), C('#'), C('#'), 0};
  EXPECT_EQ(string_get_quoted(text.c_str(), buffer, 0, open.c_str(), close.c_str()), 0);
  EXPECT_EQ(string_get_quoted(text.c_str(), buffer, -1, open.c_str(), close.c_str()), 0);
  EXPECT_EQ(string_get_quoted(static_cast<const C*>(nullptr), buffer, 4, open.c_str(), close.c_str()), 0);
  EXPECT_EQ(string_get_quoted(text.c_str(), buffer, 4, static_cast<const C*>(nullptr), close.c_str()), 0);
  EXPECT_EQ(string_get_quoted(text.c_str(), buffer, 4, open.c_str(), static_cast<const C*>(nullptr)), 0);
  EXPECT_EQ(string_get_quoted(text.c_str(), static_cast<C*>(nullptr), 4, open.c_str(), close.c_str()), 0);
  // One look at the end covers the earlier calls that were given this buffer, as none of them may
  // have changed a unit.
  EXPECT_EQ(std::basic_string<C>(buffer), T<C>("###"));
}

// The result counts characters while the capacity is in bytes, so the text 「あい」 gives 2 and fills
// four bytes. With one-byte brackets the same two characters need a capacity of 5, and with 3 the
// result is 0.
TEST(GetQuotedNarrow, WorksInCharacters) {
  const QuotedCase cases[] = {
      // 「あい」 with 「 and 」 as markers: four bytes, two characters.
      {"\x81\x75\x82\xA0\x82\xA2\x81\x76", "\x81\x75", "\x81\x76", 100, "\x82\xA0\x82\xA2"},
      // The trail byte of ソ is not the backslash marker.
      {"\x83\x5C\\a\\", "\\", "\\", 100, "a"},
      {"[\x83\x5C]", "[", "]", 100, "\x83\x5C"},
      // Two characters fit as units (capacity 3) but not as four bytes: nothing.
      {"[\x82\xA0\x82\xA2]", "[", "]", 3, ""},
      {"[\x82\xA0\x82\xA2]", "[", "]", 5, "\x82\xA0\x82\xA2"},
      // A text longer than the capacity is searched whole.
      {"[ab]cdefghijklmnopqrstuvwxyz", "[", "]", 4, "ab"},
      {"cdefghijklmnopqrstuvwxyz[ab]", "[", "]", 4, "ab"},
  };
  for (const QuotedCase& c : cases) {
    ExactText<char> text(c.text), opening(c.opening), closing(c.closing);
    GuardedBuffer<char> buffer(c.capacity, '#');
    // Derives the characters from the bytes: four bytes that begin with a high bit are 2
    // characters, "ab" is 2 and the empty text 0. This holds only while an expected text is purely
    // double-byte or purely single-byte, so a mixed one would need its count in the table.
    const int characters = static_cast<int>(std::strlen(c.expected)) / (c.expected[0] & 0x80 ? 2 : 1);
    EXPECT_EQ(QZ_StringGetQuotedA(text.get(), buffer.get(), c.capacity, opening.get(), closing.get()),
              characters)
        << qztest::hex(c.text) << " " << c.capacity;
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.text);
    for (int i = static_cast<int>(std::strlen(c.expected)); i < c.capacity; ++i)
      EXPECT_EQ(buffer[i], 0) << qztest::hex(c.text) << " at " << i;
    EXPECT_TRUE(buffer.intact());
  }
}

enum class Quoter { kSet, kDel };

struct QuoteCase {
  Quoter quoter;
  const char* text;
  int capacity;
  const char* expected;
};

// Setting leaves a text alone if it holds a double quote anywhere. Otherwise "abc" needs 6. With 4
// or 5 the text fits but its quoted form does not, so nothing is left; with 3 the text is refused
// first and the empty text is quoted instead. Removing drops the first and the last character as
// soon as there is a quote anywhere, so a"b becomes a single quote. It copies the whole text
// first, and so the quoted "abc" needs 6 as well.
const QuoteCase kQuotes[] = {
    {Quoter::kSet, "C:\\Program Files\\a.exe", 100, "\"C:\\Program Files\\a.exe\""},
    {Quoter::kSet, "a\"b", 100, "a\"b"},
    {Quoter::kSet, "\"ab\"", 100, "\"ab\""},
    {Quoter::kSet, "", 100, "\"\""},
    {Quoter::kSet, "abc", 6, "\"abc\""},
    {Quoter::kSet, "abc", 5, ""},      // the quoted text does not fit
    {Quoter::kSet, "abc", 4, ""},
    {Quoter::kSet, "abc", 3, "\"\""},  // the text itself is refused: two quotes
    {Quoter::kSet, "abcdef", 3, "\"\""},
    {Quoter::kSet, "abc", 2, ""},
    {Quoter::kSet, "abc", 1, ""},
    {Quoter::kSet, "a\"b", 4, "a\"b"},
    {Quoter::kSet, "a\"b", 3, "\"\""},
    {Quoter::kDel, "\"C:\\My Files\"", 100, "C:\\My Files"},
    {Quoter::kDel, "a\"b", 100, "\""},
    {Quoter::kDel, "abc", 100, "abc"},
    {Quoter::kDel, "\"", 100, ""},
    {Quoter::kDel, "\"\"", 100, ""},
    {Quoter::kDel, "", 100, ""},
    {Quoter::kDel, "\"abc\"", 6, "abc"},
    {Quoter::kDel, "\"abc\"", 5, ""},  // refused by the first copy
    {Quoter::kDel, "abc", 3, ""},
    {Quoter::kDel, "abc", 1, ""},
};

TYPED_TEST(StringsTest, SetAndRemoveDoubleQuotes) {
  using C = TypeParam;
  for (const QuoteCase& c : kQuotes) {
    ExactText<C> text(T<C>(c.text).c_str());
    GuardedBuffer<C> buffer(c.capacity, C('#'));
    if (c.quoter == Quoter::kSet)
      set_doublequote(text.get(), buffer.get(), c.capacity);
    else
      del_doublequote(text.get(), buffer.get(), c.capacity);
    // The buffer is the only thing compared. A refusal shows as an empty text or as two bare
    // quotes, depending on the capacity.
    EXPECT_EQ(std::basic_string<C>(buffer.get()), T<C>(c.expected))
        << static_cast<int>(c.quoter) << " [" << c.text << "] " << c.capacity;
    EXPECT_TRUE(buffer.intact()) << c.text << " " << c.capacity;
  }
}

// Without capacity the functions must not write even a terminator. A text that is merely too long
// does change the buffer.
TYPED_TEST(StringsTest, QuotingWithoutRoomWritesNothing) {
  using C = TypeParam;
  C buffer[2] = {C('#'), 0};
  set_doublequote(T<C>("a").c_str(), buffer, 0);
  del_doublequote(T<C>("\"a\"").c_str(), buffer, 0);
  set_doublequote(T<C>("a").c_str(), buffer, -1);
  EXPECT_EQ(buffer[0], C('#'));
}

// First and last mean characters here: ア at either end is dropped with both of its bytes, leaving
// "x" in its quotes. Quoting ソ takes two bytes, two quotes and a terminator, so 5 is the smallest
// capacity.
TEST(QuotesNarrow, WholeCharactersOnly) {
  const QuoteCase cases[] = {
      {Quoter::kSet, "\x83\x5C", 100, "\"\x83\x5C\""},
      {Quoter::kSet, "\x83\x5C", 5, "\"\x83\x5C\""},
      {Quoter::kSet, "\x83\x5C", 4, ""},
      // ア at both ends goes whole.
      {Quoter::kDel, "\x83\x41\"x\"\x83\x41", 100, "\"x\""},
      {Quoter::kDel, "\"\x83\x5C", 100, ""},
      {Quoter::kDel, "\x83\x5C\"", 100, ""},
      {Quoter::kDel, "\"\x83\x5C\x83\x5C\"", 100, "\x83\x5C\x83\x5C"},
      {Quoter::kDel, "\x83\x5C", 100, "\x83\x5C"},
  };
  for (const QuoteCase& c : cases) {
    ExactText<char> text(c.text);
    GuardedBuffer<char> buffer(c.capacity, '#');
    if (c.quoter == Quoter::kSet)
      QZ_SetDoublequoteA(text.get(), buffer.get(), c.capacity);
    else
      QZ_DelDoublequoteA(text.get(), buffer.get(), c.capacity);
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.text) << " " << c.capacity;
    EXPECT_TRUE(buffer.intact());
  }
}

// ---------------------------------------------------------------------------
// Password texts

struct PasswordVector {
  WORD key;
  const char* plain;
  // Each unit is XORed with the key and written as four base-36 digits, low digit last and padded
  // with zeros. With key 0 the letter a is 97 = 2 * 36 + 25, hence "002p". With key 0x1234 the
  // letter A becomes 0x1275 = 4725 = 3 * 1296 + 23 * 36 + 9, hence "03n9".
  const char* encoded;
};

// Fixed vectors of the stored format.
const PasswordVector kPasswordVectors[] = {
    {0, "ab", "002p002q"},
    {0x1234, "A", "03n9"},
    {0xBEEF, "Pass word!", "11of11n211ng11ng11ov11nc11mo11nh11mz11ou"},
    {0, "", ""},
};

TYPED_TEST(StringsTest, PasswordEncodesInTheStoredFormatAndBack) {
  using C = TypeParam;
  for (const PasswordVector& v : kPasswordVectors) {
    const std::basic_string<C> plain = T<C>(v.plain), encoded = T<C>(v.encoded);
    GuardedBuffer<C> buffer(100);
    // The last argument chooses the direction: 1 encodes and 0 decodes, with the same key both
    // ways. The result counts the units written, so the empty text gives 0 and not an error.
    EXPECT_EQ(string_password(v.key, plain.c_str(), buffer.get(), 100, 1), static_cast<int>(encoded.size()))
        << v.plain;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), encoded) << v.plain;
    EXPECT_EQ(string_password(v.key, encoded.c_str(), buffer.get(), 100, 0), static_cast<int>(plain.size()))
        << v.encoded;
    EXPECT_EQ(std::basic_string<C>(buffer.get()), plain) << v.encoded;
    EXPECT_TRUE(buffer.intact());
  }
}

TYPED_TEST(StringsTest, PasswordRoundTripsUnderEveryKey) {
  using C = TypeParam;
  const std::basic_string<C> plain = T<C>("Secret 123 ~!");
  for (WORD key : {0x0000, 0x0001, 0x00FF, 0x5A5A, 0x8000, 0xFFFF}) {
    C encoded[64], decoded[64];
    // Thirteen characters become 52 digits, which fit in 64 with the terminator. Four digits
    // suffice for any 16-bit unit, as 0xFFFF is "1ekf". The check is fatal because the decoding
    // below needs a complete text.
    ASSERT_EQ(string_password(key, plain.c_str(), encoded, 64, 1), 4 * static_cast<int>(plain.size())) << key;
    for (const C* p = encoded; *p; ++p)
      EXPECT_TRUE((*p >= C('0') && *p <= C('9')) || (*p >= C('a') && *p <= C('z'))) << key;
    EXPECT_EQ(string_password(key, encoded, decoded, 64, 0), static_cast<int>(plain.size())) << key;
    EXPECT_EQ(std::basic_string<C>(decoded), plain) << key;
    // Another key gives other characters, and no error.
    const WORD other = static_cast<WORD>(key ^ 0x0101);
    EXPECT_EQ(string_password(other, encoded, decoded, 64, 0), static_cast<int>(plain.size())) << key;
    EXPECT_NE(std::basic_string<C>(decoded), plain) << key;
  }
}

struct DecodeCase {
  WORD key;
  const char* encoded;
  int result;
  // Given as numbers, since some of them, such as 2 or 0xFFFF, can't be written as readable text.
  std::vector<unsigned> units;
};

// The encoded text is cut into groups of four characters and each is read as a base-36 number. The
// last group may be shorter: "002p2q" ends with "2q" = 2 * 36 + 26 = 98, the letter b. Malformed
// groups are not reported as errors but give whatever number was read, XORed with the key.
TYPED_TEST(StringsTest, PasswordDecodesGroupsAsTheBase36Reader) {
  using C = TypeParam;
  const DecodeCase cases[] = {
      {0, "002P002Q", 2, {'a', 'b'}},         // upper case letters read the same
      {0, "002p2q", 2, {'a', 'b'}},           // a shorter last group
      {0, "002p2", 2, {'a', 2}},
      {0, "002p0000002q", 1, {'a'}},          // a unit of 0 ends the text
      {0x41, "001t", 0, {}},                  // 0x41 XOR 0x41 is 0
      {0, " 02p", 1, {'a'}},                  // leading white space is skipped
      {0, "-001", 1, {0xFFFF}},               // a sign: the low 16 bits of -1
      {0, "zz!!", 1, {35 * 36 + 35}},         // digits up to the first other character
      {0x1234, "!!!!", 1, {0x1234}},          // no digit: 0, XOR the key
      {0, "1ekf", 1, {0xFFFF}},
  };
  for (const DecodeCase& c : cases) {
    GuardedBuffer<C> buffer(32);
    // The count is checked for both widths. Only the comparison of the contents further down is
    // left to the wide run.
    EXPECT_EQ(string_password(c.key, T<C>(c.encoded).c_str(), buffer.get(), 32, 0), c.result) << c.encoded;
    std::basic_string<C> expected;
    for (unsigned u : c.units) expected += static_cast<C>(u);
    if (sizeof(C) == 1) continue;  // narrow units go through Shift-JIS; checked on the wide side
    EXPECT_EQ(std::basic_string<C>(buffer.get()), expected) << c.encoded;
  }
}

TYPED_TEST(StringsTest, PasswordResultThatDoesNotFit) {
  using C = TypeParam;
  const std::basic_string<C> plain = T<C>("ab");
  GuardedBuffer<C> buffer(9, C('#'));
  // Two characters take eight digits and a terminator, so 9 is the smallest capacity that works.
  EXPECT_EQ(string_password(0x77, plain.c_str(), buffer.get(), 9, 1), 8);
  EXPECT_TRUE(buffer.intact());
  GuardedBuffer<C> small(8, C('#'));
  // A result that does not fit gives -1. The empty text gives 0, so here, unlike with the trims, a
  // caller can tell a refusal from an empty result.
  EXPECT_EQ(string_password(0x77, plain.c_str(), small.get(), 8, 1), -1);
  // The wide variant leaves the empty text, the narrow one its buffer as it was.
  EXPECT_EQ(small[0], sizeof(C) == 1 ? C('#') : C(0));
  EXPECT_TRUE(small.intact());
  // Decoding: two units need three.
  const std::basic_string<C> encoded = T<C>("002p002q");
  GuardedBuffer<C> three(3, C('#')), two(2, C('#'));
  EXPECT_EQ(string_password(0, encoded.c_str(), three.get(), 3, 0), 2);
  EXPECT_EQ(std::basic_string<C>(three.get()), T<C>("ab"));
  EXPECT_EQ(string_password(0, encoded.c_str(), two.get(), 2, 0), -1);
  EXPECT_EQ(two[0], sizeof(C) == 1 ? C('#') : C(0));
  EXPECT_TRUE(three.intact() && two.intact());
  C none[1] = {C('#')};
  // With a capacity of 0 there is no difference between the variants: both give -1 and leave the
  // buffer alone.
  EXPECT_EQ(string_password(0, plain.c_str(), none, 0, 1), -1);
  EXPECT_EQ(none[0], C('#'));
}

// The narrow variant encodes the UTF-16 units of the text and not its bytes, so two characters
// give 8 digits and not 16. あ is 0x3042, XOR 0x5A5A is 0x6A18 = 27160, and that is "0kyg". Texts
// stored by one variant can be read by the other.
TEST(PasswordNarrow, SameEncodedTextAsTheWideVariant) {
  const char* narrow = "\x82\xA0\x82\xA2";  // あい
  const WCHAR wide[] = {WCHAR(0x3042), WCHAR(0x3044), 0};
  char a[64];
  WCHAR w[64];
  ASSERT_EQ(QZ_StringPasswordA(0x5A5A, narrow, a, 64, 1), 8);
  ASSERT_EQ(QZ_StringPasswordW(0x5A5A, wide, w, 64, 1), 8);
  EXPECT_STREQ(a, "0kyg0kym");
  EXPECT_EQ(T<WCHAR>(a), qztest::wstring(w));
  // Decoding gives the Shift-JIS bytes and counts characters.
  char back[64];
  // The count is 2 although four bytes are written, so it can't be used as the length of the
  // narrow buffer.
  EXPECT_EQ(QZ_StringPasswordA(0x5A5A, a, back, 64, 0), 2);
  EXPECT_STREQ(back, narrow);
}

TEST(PasswordNarrow, DecodedTextMustFitAsShiftJis) {
  // あい: two units fit in a capacity of 4, their five bytes with the terminator do not.
  char buffer[8] = "#######";
  // The refusal must come before anything is written, because the old contents are expected to
  // survive it.
  EXPECT_EQ(QZ_StringPasswordA(0x5A5A, "0kyg0kym", buffer, 4, 0), -1);
  EXPECT_STREQ(buffer, "#######");
  EXPECT_EQ(QZ_StringPasswordA(0x5A5A, "0kyg0kym", buffer, 5, 0), 2);
  EXPECT_STREQ(buffer, "\x82\xA0\x82\xA2");
}

TEST(PasswordNarrow, AnEncodedTextLongerThanTheCapacityStillDecodes) {
  // Callers size the buffer for the plain text, a quarter of the encoded one.
  char encoded[64], plain[8];
  ASSERT_EQ(QZ_StringPasswordA(0xBEEF, "secret", encoded, 64, 1), 24);
  // The capacity of 7 is for "secret" and its terminator, while the input is 24 digits long. It
  // may limit the output only; applied to the input it would cut the text or refuse it.
  EXPECT_EQ(QZ_StringPasswordA(0xBEEF, encoded, plain, 7, 0), 6);
  EXPECT_STREQ(plain, "secret");
}

// ---------------------------------------------------------------------------
// Working blocks of the narrow functions that work in UTF-16: a failed
// allocation gives the refusal result and leaks nothing.

TEST(WorkingBlocks, AllocationFailureGivesTheRefusalResult) {
  // The calls differ in how many blocks they take. The length copy and the password need two, so
  // they succeed when the third or fourth is to fail. The quoted search fails for each of the
  // four, so it takes at least that many.
  for (long nth = 1; nth <= 4; ++nth) {
    const long before = qz::test_hooks::live_blocks();
    char buffer[16] = "#";

    qz::test_hooks::fail_allocation(nth);
    const int copied = QZ_StringLengthCopyA("abcdef", buffer, 3, 16);
    qz::test_hooks::fail_allocation(0);
    if (nth <= 2) EXPECT_EQ(copied, 0) << nth;
    else EXPECT_EQ(copied, 3) << nth;

    qz::test_hooks::fail_allocation(nth);
    // The markers are converted as well as the text, and a failure at any of these steps has to
    // give back the blocks taken before it.
    const int quoted = QZ_StringGetQuotedA("[ab]", buffer, 16, "[", "]");
    qz::test_hooks::fail_allocation(0);
    EXPECT_EQ(quoted, 0) << nth;
    // The buffer is emptied on this failure. From the third round on it holds "abc" from the copy
    // above, so the empty text can't be a leftover.
    EXPECT_STREQ(buffer, "") << nth;

    // The call above emptied the buffer. The mark is set again because a failed encoding has to
    // leave the buffer as it was.
    std::strcpy(buffer, "#");
    qz::test_hooks::fail_allocation(nth);
    const int encoded = QZ_StringPasswordA(1, "ab", buffer, 16, 1);
    qz::test_hooks::fail_allocation(0);
    if (nth <= 2) {
      EXPECT_EQ(encoded, -1) << nth;
      EXPECT_STREQ(buffer, "#") << nth;
    } else {
      EXPECT_EQ(encoded, 8) << nth;
    }
    // Checked once for all three calls, so each must have released its working blocks whether it
    // succeeded or failed.
    EXPECT_EQ(qz::test_hooks::live_blocks(), before) << nth;
  }
}

// ---------------------------------------------------------------------------
// Bad input: every function on every short text over an alphabet of
// troublesome characters, with every small capacity. Each text sits in a block
// of exactly its size and each buffer is guarded, so a read past a terminator
// (under the address sanitizer) or a write past a capacity is caught.

template <class C>
std::vector<std::basic_string<C>> short_texts(const std::vector<C>& alphabet, size_t max_length) {
  // Starts with the empty text, which is both a case of its own and the seed the longer texts grow
  // from.
  std::vector<std::basic_string<C>> texts{std::basic_string<C>()};
  for (size_t from = 0, length = 1; length <= max_length; ++length) {
    // The texts from index from up to to are those of the previous length, and each is extended by
    // every character. The end is fixed before the loop because the vector grows inside it. Eleven
    // characters and a length of 4 give 1 + 11 + 121 + 1331 + 14641 = 16105 texts.
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (C c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

// Checks bounds and simple relations but no contents, since the tables above already fix those.
// Results are compared only with the capacity or with the delimiter count.
template <class C>
void exercise_everything(const std::basic_string<C>& s, C delimiter) {
  ExactText<C> text(s.c_str());
  const std::basic_string<C> mark = T<C>("\""), open = T<C>("["), close = T<C>("]");
  const int length = static_cast<int>(s.size());
  // Runs from a lone terminator to a little more than the text needs with two quotes added, so
  // refused, exactly fitting and roomy buffers all occur. An encoded password needs four digits
  // per unit and is refused for most of the longer texts.
  for (int capacity = 1; capacity <= length + 5; ++capacity) {
    {
      GuardedBuffer<C> b(capacity);
      // This limit leaves out the terminator, so one unit of the capacity is kept back for it. The
      // copy after the delimiter below takes the full capacity instead.
      const int r = string_copy_ex(b.get(), text.get(), delimiter, capacity - 1, 1);
      EXPECT_TRUE(r >= 0 && r < capacity && b.intact());
    }
    {
      GuardedBuffer<C> b(capacity);
      string_copy_ex(b.get(), text.get(), delimiter, capacity - 1, 0);
      EXPECT_TRUE(b.intact());
    }
    for (int quoted : {0, 1}) {
      GuardedBuffer<C> b(capacity);
      const int r = string_copy_ex_after(b.get(), text.get(), delimiter, capacity, quoted);
      EXPECT_TRUE(r >= 0 && r < capacity && b.intact());
    }
    // Stays below the capacity, because a larger length is refused at once and would not reach the
    // copying.
    for (int n = 1; n < capacity; ++n) {
      GuardedBuffer<C> b(capacity);
      string_length_copy(text.get(), b.get(), n, capacity);
      EXPECT_TRUE(b.intact());
    }
    for (Trimmer t : {Trimmer::kLeft, Trimmer::kRight, Trimmer::kBoth, Trimmer::kZeros}) {
      GuardedBuffer<C> b(capacity);
      const int r = run_trim<C>(t, b.get(), text.get(), capacity, delimiter);
      EXPECT_TRUE(r >= 0 && r < capacity && b.intact());
    }
    {
      GuardedBuffer<C> b(capacity);
      // First with the same marker on both sides, then with two different ones, as the search for
      // the closing marker has to start behind the opening one in both situations.
      string_get_quoted(text.get(), b.get(), capacity, mark.c_str(), mark.c_str());
      EXPECT_TRUE(b.intact());
      string_get_quoted(text.get(), b.get(), capacity, open.c_str(), close.c_str());
      EXPECT_TRUE(b.intact());
    }
    {
      GuardedBuffer<C> b(capacity);
      set_doublequote(text.get(), b.get(), capacity);
      EXPECT_TRUE(b.intact());
      del_doublequote(text.get(), b.get(), capacity);
      EXPECT_TRUE(b.intact());
    }
    for (int encode : {0, 1}) {
      GuardedBuffer<C> b(capacity);
      // Decoding gets the same arbitrary texts, most of which are no valid encoding, so the
      // reading of incomplete and foreign groups is covered too.
      string_password(0x1357, text.get(), b.get(), capacity, encode);
      EXPECT_TRUE(b.intact());
    }
  }
  for (int quoted : {0, 1}) {
    typename ListOf<C>::type list{0, nullptr};
    const int r = string_split(text.get(), delimiter, &list, quoted);
    // The empty text is the only one refused. Any other text splits, however its quotes are
    // placed.
    EXPECT_EQ(r, s.empty() ? 0 : 1);
    if (r) EXPECT_EQ(list.count, get_code_count(text.get(), delimiter) + 1);
    // Also runs after a refusal, so releasing has to accept a list with a count of 0 and null
    // items.
    delete_str_list(&list);
  }
}

// The backslash can be the second byte of a double-byte character and the comma can't, so each
// text is run with both as delimiter. The byte 41 is the letter A on its own and a trail byte
// after 83.
TEST(BadInput, NarrowTextsStayWithinTheirBounds) {
  // Lead bytes, trail bytes that equal the delimiter and the backslash, quotes.
  const std::vector<char> alphabet = {'a', ',', '"', '0', ' ', '\\', '\x83', '\x95', '\x41', '[', ']'};
  for (const std::string& s : short_texts<char>(alphabet, 4)) {
    exercise_everything<char>(s, ',');
    exercise_everything<char>(s, '\\');
    // Stops at the first bad text, since the checks inside don't name it and thousands of others
    // would follow. The text is reported here in hex.
    if (HasFailure()) {
      ADD_FAILURE() << qztest::hex(s.c_str());
      return;
    }
  }
}

// One delimiter is enough here: a wide unit is compared as a whole and has no trail byte that
// could look like a backslash. Eight characters give 4681 texts.
TEST(BadInput, WideTextsStayWithinTheirBounds) {
  const std::vector<WCHAR> alphabet = {WCHAR('a'), WCHAR(','), WCHAR('"'), WCHAR('0'),
                                       WCHAR(' '), WCHAR('['), WCHAR(']'), WCHAR(0x3042)};
  for (const qztest::wstring& s : short_texts<WCHAR>(alphabet, 4)) {
    exercise_everything<WCHAR>(s, WCHAR(','));
    if (HasFailure()) {
      ADD_FAILURE() << qztest::utf8(s);
      return;
    }
  }
}

}  // namespace
