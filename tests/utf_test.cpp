// The UTF-8 / UTF-16 codec: both policies, problem reports, cut-off input and
// full outputs.
#include <gtest/gtest.h>

#include <string>

#include "runtime/utf.h"

namespace {

using qz::UtfPolicy;
using qz::UtfProblem;
using u16 = std::u16string;

// Decodes into a fixed 64-unit buffer, so a test input must need no more than that. Each call also
// checks that the length-only function predicts the count actually written. The result is built
// from that count, not from a terminator.
u16 decode(const std::string& in, UtfPolicy policy, qz::UtfResult* result = nullptr) {
  WCHAR out[64];
  const qz::UtfResult r = qz::utf8_to_utf16(in.data(), in.size(), out, 64, policy);
  if (result) *result = r;
  EXPECT_EQ(r.written, qz::utf8_to_utf16_length(in.data(), in.size(), policy));
  return u16(reinterpret_cast<const char16_t*>(out), r.written);
}

// The mirror of decode(): the encoded text must fit in 64 bytes, and the measured length must
// match the written one under the same policy.
std::string encode(const u16& in, UtfPolicy policy, qz::UtfResult* result = nullptr) {
  char out[64];
  const qz::UtfResult r =
      qz::utf16_to_utf8(reinterpret_cast<const WCHAR*>(in.data()), in.size(), out, 64, policy);
  if (result) *result = r;
  EXPECT_EQ(r.written, qz::utf16_to_utf8_length(reinterpret_cast<const WCHAR*>(in.data()), in.size(), policy));
  return std::string(out, r.written);
}

// One row: the input bytes, the text expected under kReplace, and the first problem with its byte
// offset. In the last row "ab" is good, so the cut-off sequence is reported at 2.
struct DecodeCase {
  const char* utf8;
  u16 replaced;
  UtfProblem problem;
  size_t problem_at;
};

// Malformed stretches are replaced by their maximal ill-formed prefix.
const DecodeCase kDecodeCases[] = {
    {"abc", u"abc", UtfProblem::kNone, 0},
    {"\xE6\x97\xA5\xE6\x9C\xAC", u"日本", UtfProblem::kNone, 0},
    {"\xF0\x9F\x98\x80", u"\U0001F600", UtfProblem::kNone, 0},
    {"a\x80z", u"a\uFFFDz", UtfProblem::kMalformed, 1},
    {"\xC0\xAF", u"\uFFFD\uFFFD", UtfProblem::kMalformed, 0},          // overlong
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", UtfProblem::kMalformed, 0},  // a surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", UtfProblem::kMalformed, 0},
    {"\xE6\x97z", u"\uFFFDz", UtfProblem::kMalformed, 0},
    {"ab\xE6\x97", u"ab\uFFFD", UtfProblem::kTruncated, 2},
};

TEST(UtfCodec, DecodeReplacesMaximalIllFormedPrefixes) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.utf8);
    qz::UtfResult r;
    EXPECT_EQ(decode(c.utf8, UtfPolicy::kReplace, &r), c.replaced);
    EXPECT_EQ(r.problem, c.problem);
    // The offset in a row without a problem is only a filler, so it is not compared.
    if (c.problem != UtfProblem::kNone) EXPECT_EQ(r.problem_at, c.problem_at);
    // The whole input counts as read even when its tail is cut off, because decode() does not
    // announce that more may follow.
    EXPECT_EQ(r.read, std::string(c.utf8).size());
  }
}

TEST(UtfCodec, ReversiblePolicyRoundTripsAnyBytes) {
  const std::string names[] = {"plain", "\x80\xFF", "\xED\xA0\x80", "caf\xE9", "\xE6\x97", "\xE6\x97\xA5\xC3"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const u16 wide = decode(name, UtfPolicy::kReversible);
    EXPECT_EQ(encode(wide, UtfPolicy::kReversible), name);
  }
  // The stray byte 0xE9 becomes the lone low surrogate 0xDC00 + 0xE9 = 0xDCE9, which encoding can
  // turn back into that byte.
  EXPECT_EQ(decode("caf\xE9", UtfPolicy::kReversible), u"caf\xDCE9");
}

TEST(UtfCodec, EncodeHandlesLoneSurrogatesByPolicy) {
  qz::UtfResult r;
  EXPECT_EQ(encode(u"a\U0001F600", UtfPolicy::kReplace, &r), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(r.problem, UtfProblem::kNone);
  EXPECT_EQ(encode(u"x\xD800y", UtfPolicy::kReplace, &r), "x\xEF\xBF\xBDy");
  EXPECT_EQ(r.problem, UtfProblem::kLoneSurrogate);
  EXPECT_EQ(r.problem_at, 1u);
  // A lone high surrogate takes the three-byte form, while 0xDC80 below stands for the raw byte
  // 0x80 and shrinks back to it.
  EXPECT_EQ(encode(u"\xD800", UtfPolicy::kReversible), "\xED\xA0\x80");
  EXPECT_EQ(encode(u"\xDC80", UtfPolicy::kReversible), "\x80");
}

TEST(UtfCodec, CutOffInputWaitsWhenMoreMayFollow) {
  const std::string text = "a\xE6\x97";
  WCHAR out[8];
  // The final false says that more input may follow: the two bytes of the unfinished character
  // stay unread and are no problem, whereas the table above expects kTruncated for such a tail.
  qz::UtfResult r = qz::utf8_to_utf16(text.data(), text.size(), out, 8, UtfPolicy::kReplace, false);
  EXPECT_EQ(r.read, 1u);
  EXPECT_EQ(r.problem, UtfProblem::kNone);
  const u16 pair = u"b\U0001F600";
  char bytes[8];
  // A length of 2 cuts the surrogate pair in half, so only "b" is consumed and the high surrogate
  // waits.
  r = qz::utf16_to_utf8(reinterpret_cast<const WCHAR*>(pair.data()), 2, bytes, 8, UtfPolicy::kReplace, false);
  EXPECT_EQ(r.read, 1u);
  EXPECT_EQ(r.written, 1u);
}

TEST(UtfCodec, FullOutputStopsBeforeAWholeCharacter) {
  const std::string text = "ab\xF0\x9F\x98\x80";
  // The last unit holds a marker that would reveal half a pair being written.
  WCHAR out[3] = {0, 0, 0x7777};
  qz::UtfResult r = qz::utf8_to_utf16(text.data(), text.size(), out, 3, UtfPolicy::kReplace);
  EXPECT_EQ(r.written, 2u);  // the pair does not fit in the one unit left
  EXPECT_EQ(r.read, 2u);
  EXPECT_EQ(r.problem, UtfProblem::kNoRoom);
  EXPECT_EQ(out[2], 0x7777);
  const u16 wide = u"a日";
  char bytes[3] = {0, 0, 0x55};
  // After "a" two bytes remain, but the next character needs three, so nothing of it may be
  // written.
  r = qz::utf16_to_utf8(reinterpret_cast<const WCHAR*>(wide.data()), 2, bytes, 3, UtfPolicy::kReplace);
  EXPECT_EQ(r.written, 1u);
  EXPECT_EQ(r.problem, UtfProblem::kNoRoom);
  EXPECT_EQ(bytes[2], 0x55);
}

// Every scalar value survives a round trip, and the step decoder agrees.
TEST(UtfCodec, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values and have no well-formed encoding to compare.
    if (qz::is_surrogate(c)) continue;
    unsigned char bytes[4];
    const size_t n = qz::utf8_encode(c, bytes);
    char32_t back = 0;
    // The step decoder returns the number of units it consumed, which must equal the encoded
    // length.
    ASSERT_EQ(qz::utf8_decode_step(bytes, n, true, &back), static_cast<int>(n));
    ASSERT_EQ(back, c);
    WCHAR units[2];
    const size_t m = qz::utf16_encode(c, units);
    ASSERT_EQ(qz::utf16_decode_step(units, m, true, &back), static_cast<int>(m));
    ASSERT_EQ(back, c);
  }
}

}  // namespace
