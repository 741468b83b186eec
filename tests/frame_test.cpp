// String lists, the allocator's failure switch, the bounded copies and the walker.
#include <gtest/gtest.h>

#include "frame/allocator.h"
#include "frame/strlist.h"
#include "frame/text.h"
#include "runtime/bounded.h"
#include "test_support.h"

namespace {

using qztest::GuardedBuffer;

// Exercises string lists, allocation failure, bounded copies and the stepping over Shift-JIS text.
// The list tests put entries built from ASCII into a list, release it, and compare the number of
// live blocks with the number before. The failure switch is state shared by the whole program, so
// both tests that arm it set it back to 0 before they check anything. The copy tests write into
// guarded buffers and then ask whether the surroundings are intact, while the walker tests use
// byte pairs in which a trail byte could pass for an ASCII character.
template <class C>
C* entry(const char* ascii) {
  size_t n = std::strlen(ascii);
  C* e = qz::allocate_entry<C>(n + 1);
  for (size_t i = 0; i < n; ++i) e[i] = static_cast<C>(ascii[i]);
  return e;
}

template <class C>
class StrListTest : public ::testing::Test {};
using CharTypes = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(StrListTest, CharTypes);

// The second round runs on the record that the first one released, so release must leave it fit
// for another begin_list.
TYPED_TEST(StrListTest, ReleasesEveryBlockAndCanBeFilledAgain) {
  using C = TypeParam;
  qz::StrListOf<C> list{0, nullptr};
  const long before = qz::test_hooks::live_blocks();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(qz::begin_list<C>(&list, 3));
    list.items[0] = entry<C>("one");
    list.items[1] = entry<C>("");
    list.items[2] = entry<C>("three");
    // One block for the array of three pointers plus one for each text, the empty one included,
    // makes 4.
    EXPECT_EQ(qz::test_hooks::live_blocks(), before + 4);
    qz::delete_list<C>(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(qz::test_hooks::live_blocks(), before);
  }
}

TYPED_TEST(StrListTest, ReleasingAnEmptyListReleasesNothing) {
  qz::StrListOf<TypeParam> list{0, nullptr};
  const long before = qz::test_hooks::live_blocks();
  qz::delete_list<TypeParam>(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(qz::test_hooks::live_blocks(), before);
}

TEST(StrListExports, DeleteThroughTheInterface) {
  QZ_STRLISTA a{0, nullptr};
  ASSERT_TRUE(qz::begin_list<char>(&a, 2));
  a.items[0] = entry<char>("x");
  a.items[1] = entry<char>("y");
  QZ_DeleteStrListA(&a);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.items, nullptr);

  QZ_STRLISTW w{0, nullptr};
  ASSERT_TRUE(qz::begin_list<WCHAR>(&w, 1));
  w.items[0] = entry<WCHAR>("z");
  QZ_DeleteStrListW(&w);
  EXPECT_EQ(w.count, 0);
  EXPECT_EQ(w.items, nullptr);
}

TEST(Allocator, FailSwitchHitsExactlyTheNthAllocation) {
  // Counting starts at this call: the second request from here fails, and the third succeeds again
  // without a reset.
  qz::test_hooks::fail_allocation(2);
  void* first = qz::allocate(8);
  void* second = qz::allocate(8);
  void* third = qz::allocate(8);
  qz::test_hooks::fail_allocation(0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  qz::release(first);
  qz::release(third);
}

TEST(Allocator, FailedListLeavesTheRecordEmpty) {
  // The record starts with a count of 7 and a pointer that is not null, so the zeros checked below
  // can only come from the failed begin_list.
  QZ_STRLISTA list{7, reinterpret_cast<char**>(&list)};
  qz::test_hooks::fail_allocation(1);
  EXPECT_FALSE(qz::begin_list<char>(&list, 4));
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

TEST(Allocator, OverflowingArrayIsRefused) {
  // A quarter of the largest size_t times eight bytes is about twice what size_t can hold, so the
  // byte count cannot be formed and the answer must be null.
  EXPECT_EQ(qz::allocate_array<long long>(static_cast<size_t>(-1) / 4), nullptr);
}

// Bounded copies: a text that does not fit is refused whole.
struct CopyCase {
  const char* text;
  int capacity;
  bool fits;
};

// Capacity counts the terminator: "abc" fits in 4, is refused at 3, and the empty text still fits
// in 1.
TEST(BoundedCopy, RefusesWholeAndNeverWritesPastCapacity) {
  const CopyCase cases[] = {
      {"abc", 4, true}, {"abc", 3, false}, {"abc", 1, false}, {"", 1, true}, {"abcdef", 100, true},
  };
  for (const auto& c : cases) {
    GuardedBuffer<char> buf(c.capacity);
    EXPECT_EQ(qz::copy_text(buf.get(), c.capacity, c.text), c.fits) << c.text << " " << c.capacity;
    EXPECT_STREQ(buf.get(), c.fits ? c.text : "");
    EXPECT_TRUE(buf.intact());
  }
  // A refused text leaves nothing of itself behind the empty text.
  GuardedBuffer<char> refused(4, 'x');
  EXPECT_FALSE(qz::copy_text(refused.get(), 4, "abcdef"));
  // The explicit length of 4 carries the comparison past the leading zero. Only the first unit may
  // change; the three fill characters must still be there.
  EXPECT_EQ(std::string(refused.get(), 4), std::string("\0xxx", 4));
  // With no capacity, or a negative one, there is no room even for a terminator, so nothing at all
  // may be written.
  GuardedBuffer<char> none(0);
  EXPECT_FALSE(qz::copy_text(none.get(), 0, "a"));
  EXPECT_FALSE(qz::copy_text(none.get(), -5, "a"));
  EXPECT_TRUE(none.intact());
}

TEST(BoundedCopy, CopyUnitsCountsOnlyTheCopiedPart) {
  GuardedBuffer<WCHAR> buf(3);
  // The last argument limits how many units are taken. Two and a terminator fill the 3 exactly,
  // three would need 4 and are refused, and a limit of 10 stops at the end of "a".
  EXPECT_TRUE(qz::copy_units(buf.get(), 3, WIDE("abcdef"), 2));
  EXPECT_EQ(qztest::wstring(buf.get()), WIDE("ab"));
  EXPECT_FALSE(qz::copy_units(buf.get(), 3, WIDE("abcdef"), 3));
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(qz::copy_units(buf.get(), 3, WIDE("a"), 10));
  EXPECT_EQ(qztest::wstring(buf.get()), WIDE("a"));
  EXPECT_TRUE(buf.intact());
}

TEST(BoundedCopy, AppendRefusesWhatDoesNotFit) {
  GuardedBuffer<char> buf(6);
  std::strcpy(buf.get(), "ab");
  // "ab" and "cde" with the terminator take exactly 6. One more character is refused, and the
  // refusal empties the destination, so the earlier text is lost too.
  EXPECT_TRUE(qz::append_text(buf.get(), 6, "cde"));
  EXPECT_STREQ(buf.get(), "abcde");
  EXPECT_FALSE(qz::append_text(buf.get(), 6, "f"));
  EXPECT_STREQ(buf.get(), "");
  EXPECT_TRUE(buf.intact());
  // A destination without a terminator inside its capacity is refused too.
  GuardedBuffer<char> full(4, 'x');
  EXPECT_FALSE(qz::append_text(full.get(), 4, ""));
  EXPECT_EQ(full[0], 0);
  EXPECT_TRUE(full.intact());
}

// The walker: trail bytes that equal ASCII characters are never taken for them.
TEST(Walker, TrailByteIsNeverTakenForABackslash) {
  // The first two bytes are one character whose trail byte is 0x5C; the real backslash is at index
  // 2. A byte by byte search would report index 1 as well.
  const char so_backslash[] = "\x83\x5C\x5C";
  std::vector<size_t> positions;
  for (qz::TextWalker<char> w(so_backslash); !w.at_end(); w.next())
    if (w.is('\\')) positions.push_back(w.pos());
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0], 2u);
}

// The pairs sit on the edges of the ranges: 0x81, 0x9F, 0xE0 and 0xFC can lead, 0x80, 0xA0, 0xA1
// and 0xFD cannot, and 0x7F is no trail byte. In the one-byte case the terminator stands where the
// trail byte would be.
TEST(Walker, DoubleByteTestLooksOnlyAtTwoBytes) {
  struct Case {
    const char* bytes;
    bool double_byte;
  } cases[] = {
      {"\x82\xA0", true},  {"\x83\x5C", true},  {"\xFC\xFC", true}, {"\x41\x82", false},
      {"\x81\x7F", false}, {"\xA1\x40", false}, {"\x82", false},    {"\xE0\x40", true},
      {"\x9F\xFC", true},  {"\xFD\x40", false}, {"\x80\x40", false}, {"\xA0\x40", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qz::is_double_byte(c.bytes), c.double_byte) << qztest::hex(c.bytes);
}

TEST(Walker, LeadByteBeforeTerminatorIsOneCharacter) {
  // The walker must step one byte over the lone lead byte. Stepping two would carry it beyond the
  // terminator and at_end would be missed.
  qztest::ExactText<char> text("a\x82");
  size_t count = 0;
  for (qz::TextWalker<char> w(text); !w.at_end(); w.next()) ++count;
  EXPECT_EQ(count, 2u);
}

}  // namespace
