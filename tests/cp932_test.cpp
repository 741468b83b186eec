// Code page 932: the double-byte test, QZ_SJIS2UNICODE / QZ_UNICODE2SJIS (buffer
// handling, special bytes, replacement characters, best-fit forms) and the
// internal conversion routines, including their vector fast paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "frame/cp932.h"
#include "frame/cp932_kernels.h"
#include "frame/cp932_tables.h"
#include "frame/text.h"
#include "runtime/utf.h"
#include "test_support.h"

namespace {

using qztest::ExactText;
using qztest::GuardedBuffer;
using qztest::wstring;

// Checks the code page 932 conversions from the exports down to the block routines. Expected
// values come from hand-written tables, from references that convert one character at a time, and
// from comparing one routine with another. The terminated forms are tested first, then the
// length-based ones, whose parameterized tests run through the shared pointer g_kernels once for
// each supported processor path. Texts from a generator with a fixed seed cover mixed content, and
// exact-size blocks, guarded buffers and an unreadable page show access beyond the ends. Failures
// are compared as hex or as names to be readable.
constexpr WCHAR kDefaultUnit = 0x30FB;  // katakana middle dot

// Texts and unit sequences given as lists of numbers, so that tables can hold
// bytes and units that are no printable characters.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  // The list holds int because a value such as 0x82 in a braced list of signed char would be an
  // ill-formed narrowing. A 0 in the list becomes a real byte that size() counts, which the tests
  // with an embedded NUL rely on.
  for (int b : list) s += static_cast<char>(b);
  return s;
}

wstring units(std::initializer_list<int> list) {
  wstring s;
  // Each number is one UTF-16 unit, not a code point: a character above U+FFFF has to be given as
  // its two surrogates, and a surrogate may also stand alone.
  for (int u : list) s += static_cast<WCHAR>(u);
  return s;
}

std::string hex_units(const wstring& s) {
  std::string out;
  // A blank, four hex digits and the terminator take 6 of the 8 places, since a unit has at most
  // 16 bits. The units 0x3042 and 0x41 give 3042 0041.
  char digits[8];
  for (WCHAR u : s) {
    std::snprintf(digits, sizeof digits, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
    out += digits;
  }
  return out;
}

// Whole-text conversions through the exports, with a roomy buffer.
wstring decode(const std::string& text) {
  // A byte gives at most one unit, so size + 1 holds any result with its terminator, and one place
  // is to spare. The nonzero fill keeps a terminator that was not written from looking like one.
  std::vector<WCHAR> buffer(text.size() + 2, WCHAR(0x5A));
  const int n = QZ_SJIS2UNICODE(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  // The count includes the terminator, hence n - 1. The results -1 (empty text) and 0 (no room)
  // both become the empty string, and c_str() ends the input at its first NUL, so texts with NUL
  // need the counted routines.
  return n > 0 ? wstring(buffer.data(), static_cast<size_t>(n - 1)) : wstring();
}

std::string encode(const wstring& text) {
  // A unit takes at most two bytes, and the terminator needs one more. As in decode, an empty text
  // and a refused one both come back as the empty string.
  std::vector<char> buffer(2 * text.size() + 2, 'Z');
  const int n = QZ_UNICODE2SJIS(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n - 1)) : std::string();
}

// ---- the double-byte test ----

TEST(SJisMultiByteChar, AnswersForTheByteAndTheNextOnly) {
  struct Case {
    std::string text;
    int expected;
  } const cases[] = {
      {bytes({0x82, 0xA0}), 1},        // あ
      {bytes({0x83, 0x5C}), 1},        // ソ, trail byte of the backslash
      {bytes({0x95, 0x5C}), 1},        // 表
      {bytes({0xFC, 0xFC}), 1},        // in range though undefined
      {bytes({0x81, 0x40}), 1},        // lowest trail byte
      {bytes({0x9F, 0x80}), 1},        // trail byte 0x80
      {bytes({0xE0, 0x7E}), 1},        // last trail byte below 0x7F
      {bytes({0x41, 0x82}), 0},        // A before a lead byte
      {bytes({0x81, 0x7F}), 0},        // 0x7F is no trail byte
      {bytes({0x81, 0x3F}), 0},        // nor is 0x3F
      {bytes({0x81, 0xFD}), 0},        // nor 0xFD
      {bytes({0xA1, 0x40}), 0},        // half-width katakana before @
      {bytes({0xA0, 0x40}), 0},        // 0xA0 is no lead byte
      {bytes({0xFD, 0x40}), 0},        // nor 0xFD
      {bytes({0x80, 0x40}), 0},        // nor 0x80
      {bytes({0x82}), 0},              // lead byte before the terminator
  };
  for (const Case& c : cases) {
    // The case with 0x82 alone makes the export look at the terminator and decide there: the pair
    // test needs a valid trail byte, which NUL is not.
    ExactText<char> text(c.text.c_str());
    EXPECT_EQ(QZ_IsSJisMultiByteChar(text), c.expected) << qztest::hex(c.text.c_str());
  }
}

// The decoding table and is_lead_byte state the same rule in two places. The decoders would step
// through a text differently from the character walk if one changed without the other, so all 256
// bytes are compared.
TEST(SJisMultiByteChar, AgreesWithTheDecodingTablesOnLeadBytes) {
  // An int counter, because an unsigned char would wrap at 255 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(qz::cp932::kDecodeLeadRow[b] != 0, qz::is_lead_byte(static_cast<unsigned char>(b)))
        << "byte " << b;
  }
}

// ---- decoding ----

TEST(SJis2Unicode, DecodesCharactersAndReplacements) {
  // A lead byte takes the next byte with it even when that is no trail byte: 81 20 41 gives the
  // default unit and A, and the blank is gone. It stands alone at the end of the text, as in the
  // last two cases.
  struct Case {
    const char* what;
    std::string text;
    wstring expected;
  } const cases[] = {
      {"ASCII", "abc", units({'a', 'b', 'c'})},
      {"backslash and tilde stay", "\\~", units({0x5C, 0x7E})},
      {"hiragana", bytes({0x82, 0xA0, 0x82, 0xA2}), units({0x3042, 0x3044})},
      {"trail byte like a backslash", bytes({0x83, 0x5C, 0x5C}), units({0x30BD, 0x5C})},
      {"kanji", bytes({0x95, 0x5C, 0x88, 0x9F}), units({0x8868, 0x4E9C})},
      {"ideographic space", bytes({0x81, 0x40}), units({0x3000})},
      {"middle dot itself", bytes({0x81, 0x45}), units({0x30FB})},
      {"half-width katakana", bytes({0xA1, 0xB1, 0xDF}), units({0xFF61, 0xFF71, 0xFF9F})},
      {"0x80", bytes({0x80}), units({0x0080})},
      {"0xA0", bytes({0xA0}), units({0xF8F0})},
      {"0xFD to 0xFF", bytes({0xFD, 0xFE, 0xFF}), units({0xF8F1, 0xF8F2, 0xF8F3})},
      {"NEC special", bytes({0x87, 0x40, 0x87, 0x90}), units({0x2460, 0x2252})},
      {"IBM extension", bytes({0xFA, 0x40, 0xFC, 0x4B}), units({0x2170, 0x9ED1})},
      {"NEC-selected IBM extension", bytes({0xED, 0x40}), units({0x7E8A})},
      {"user-defined area", bytes({0xF0, 0x40, 0xF9, 0xFC}), units({0xE000, 0xE757})},
      {"undefined pair", bytes({0x85, 0x40, 'A'}), units({kDefaultUnit, 'A'})},
      {"undefined pair 0xFC 0xFC", bytes({0xFC, 0xFC}), units({kDefaultUnit})},
      {"lead byte, 0x7F", bytes({0x81, 0x7F, 'A'}), units({kDefaultUnit, 'A'})},
      {"lead byte, blank", bytes({0x81, 0x20, 'A'}), units({kDefaultUnit, 'A'})},
      {"lead byte, control", bytes({0x81, 0x01}), units({kDefaultUnit})},
      {"lead byte, 0xFD", bytes({0x81, 0xFD, 'A'}), units({kDefaultUnit, 'A'})},
      {"a lead byte as trail byte", bytes({0x81, 0x81, 0x82, 0xA0}), units({0xFF1D, 0x3042})},
      {"lead byte at the end", bytes({'a', 0x82}), units({'a', kDefaultUnit})},
      {"lone lead byte", bytes({0xE0}), units({kDefaultUnit})},
  };
  for (const Case& c : cases) {
    // Compared as hex, so that a failure shows the units even where they are no printable
    // characters.
    EXPECT_EQ(hex_units(decode(c.text)), hex_units(c.expected)) << c.what;
  }
}

// The result has three forms: -1 for the empty text, 0 when text and terminator do not fit,
// otherwise the units written with the terminator. The bytes 61 82 A0 are two characters, so
// capacity 3 gives 3 and capacity 2 gives 0.
TEST(SJis2Unicode, FillsTheWholeBufferAndReportsUnitsWithTheTerminator) {
  struct Case {
    const char* what;
    std::string text;
    int capacity;
    int expected;
  } const cases[] = {
      {"empty text", "", 10, -1},
      {"empty text, capacity 1", "", 1, -1},
      {"abc in 10", "abc", 10, 4},
      {"abc, exact fit", "abc", 4, 4},
      {"abc, one short", "abc", 3, 0},
      {"capacity 1", "a", 1, 0},
      {"a pair is one unit", bytes({0x82, 0xA0}), 2, 2},
      {"a pair does not fit", bytes({'a', 0x82, 0xA0}), 2, 0},
      {"a pair fits exactly", bytes({'a', 0x82, 0xA0}), 3, 3},
      {"lead byte at the end", bytes({'a', 0x82}), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactText<char> text(c.text.c_str());
    GuardedBuffer<WCHAR> buffer(c.capacity);
    EXPECT_EQ(QZ_SJIS2UNICODE(text, buffer.get(), c.capacity), c.expected);
    EXPECT_TRUE(buffer.intact());
    // Both -1 and 0 count as nothing used, so for an empty or refused text the loop below demands
    // zeros from the first unit on, which means no partial output.
    const int used = c.expected > 0 ? c.expected : 0;
    if (used > 0) EXPECT_EQ(buffer[used - 1], 0) << "terminator";
    for (int i = used; i < c.capacity; ++i) EXPECT_EQ(buffer[i], 0) << "unit " << i;
    // The content is compared with the conversion into a roomy buffer, so that an exact fit cannot
    // give a different text.
    if (used > 0) EXPECT_EQ(hex_units(wstring(buffer.get(), used - 1)), hex_units(decode(c.text)));
  }
}

// ---- encoding ----

TEST(Unicode2SJis, EncodesCharactersBestFitFormsAndReplacements) {
  // Three outcomes are kept apart: an exact form, a best-fit form that decodes to another unit,
  // and a question mark where there is none. U+2252 shows the choice between duplicates: 87 90
  // decodes to it in the decoding table, but it encodes as 81 E0.
  struct Case {
    const char* what;
    wstring text;
    std::string expected;
  } const cases[] = {
      {"ASCII", units({'a', 'b', 'c'}), "abc"},
      {"hiragana", units({0x3042}), bytes({0x82, 0xA0})},
      {"katakana so", units({0x30BD, '\\'}), bytes({0x83, 0x5C, 0x5C})},
      {"half-width katakana", units({0xFF71}), bytes({0xB1})},
      {"middle dot", units({0x30FB}), bytes({0x81, 0x45})},
      {"U+0080", units({0x0080}), bytes({0x80})},
      {"U+F8F0 to U+F8F3", units({0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}), bytes({0xA0, 0xFD, 0xFE, 0xFF})},
      {"user-defined area", units({0xE000, 0xE757}), bytes({0xF0, 0x40, 0xF9, 0xFC})},
      {"NEC and IBM duplicates take one form", units({0x2252, 0x2170}), bytes({0x81, 0xE0, 0xFA, 0x40})},
      {"fullwidth yen", units({0xFFE5}), bytes({0x81, 0x8F})},
      {"fullwidth tilde", units({0xFF5E}), bytes({0x81, 0x60})},
      {"best fit: yen sign", units({0x00A5}), "\\"},
      {"best fit: broken bar", units({0x00A6}), "|"},
      {"best fit: e acute, A grave", units({0x00E9, 0x00C0}), "eA"},
      {"best fit: copyright", units({0x00A9}), "c"},
      {"best fit: middle dot", units({0x00B7}), bytes({0x81, 0x45})},
      {"best fit: micro sign", units({0x00B5}), bytes({0x83, 0xCA})},
      {"best fit: not sign", units({0x00AC}), bytes({0x81, 0xCA})},
      {"no form: wave dash", units({0x301C}), "?"},
      {"no form: minus sign", units({0x2212}), "?"},
      {"no form: A macron", units({0x0100, 'x'}), "?x"},
      {"lone high surrogate", units({0xD800, 'a'}), "?a"},
      {"lone low surrogate", units({'a', 0xDFFF}), "a?"},
      {"a surrogate pair gives two", units({0xD83D, 0xDE00}), "??"},
      {"U+FFFF", units({0xFFFF}), "?"},
  };
  for (const Case& c : cases) {
    // Both sides go through c_str(), which is enough here because no case holds a NUL.
    EXPECT_EQ(qztest::hex(encode(c.text).c_str()), qztest::hex(c.expected.c_str())) << c.what;
  }
}

// The count is in bytes with the terminator: x and U+3042 need 1 + 2 + 1 = 4. In 3 bytes the
// result is 0 and the buffer all zeros, with neither the letter nor half of the pair left in it.
TEST(Unicode2SJis, FillsTheWholeBufferAndReportsBytesWithTheTerminator) {
  struct Case {
    const char* what;
    wstring text;
    int capacity;
    int expected;
  } const cases[] = {
      {"empty text", wstring(), 10, -1},
      {"empty text, capacity 1", wstring(), 1, -1},
      {"abc in 10", units({'a', 'b', 'c'}), 10, 4},
      {"abc, exact fit", units({'a', 'b', 'c'}), 4, 4},
      {"abc, one short", units({'a', 'b', 'c'}), 3, 0},
      {"capacity 1", units({'a'}), 1, 0},
      {"a in 3", units({0x3042}), 3, 3},
      {"a in 2", units({0x3042}), 2, 0},
      {"pair after a letter, exact", units({'x', 0x3042}), 4, 4},
      {"pair after a letter, half of it would fit", units({'x', 0x3042}), 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactText<WCHAR> text(c.text.c_str());
    GuardedBuffer<char> buffer(c.capacity);
    EXPECT_EQ(QZ_UNICODE2SJIS(text, buffer.get(), c.capacity), c.expected);
    EXPECT_TRUE(buffer.intact());
    const int used = c.expected > 0 ? c.expected : 0;
    if (used > 0) EXPECT_EQ(buffer[used - 1], 0) << "terminator";
    for (int i = used; i < c.capacity; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
    if (used > 0) EXPECT_EQ(std::string(buffer.get(), used - 1), encode(c.text));
  }
}

// ---- every defined pair ----

TEST(Cp932, EveryDefinedPairRoundTrips) {
  int defined = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!qz::is_lead_byte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      // 0x7F lies inside the range but is no trail byte, so a pair with it is not counted as a
      // candidate.
      if (trail == 0x7F) continue;
      const wstring unit = decode(bytes({lead, trail}));
      // A pair gives one unit whether it is defined or not; without this the test of unit[0] would
      // have nothing to rely on.
      ASSERT_EQ(unit.size(), 1u);
      // The default unit marks an undefined pair, except for 81 45, which is the middle dot itself
      // and has to be counted as defined.
      if (unit[0] == kDefaultUnit && !(lead == 0x81 && trail == 0x45)) continue;
      ++defined;
      // The encoder picks one form for characters with two (NEC and IBM
      // duplicates); that form decodes to the same character.
      const std::string form = encode(unit);
      // Two bytes are required because a character that came from a pair must not fall back to a
      // question mark or a single-byte best fit.
      ASSERT_EQ(form.size(), 2u) << std::hex << lead << " " << trail;
      EXPECT_EQ(hex_units(decode(form)), hex_units(unit)) << std::hex << lead << " " << trail;
      EXPECT_TRUE(QZ_IsSJisMultiByteChar(form.c_str()));
    }
  }
  // The round trip alone would not notice an entry that vanished from the table, since such a pair
  // is skipped as undefined. The total catches it.
  EXPECT_EQ(defined, 9604);  // the double-byte characters of the code page, user-defined ones included
}

// ---- the internal routines and their fast paths ----

// A deterministic generator for mixed texts.
class Random {
 public:
  unsigned next(unsigned bound) {
    // A linear congruential step on 64 bits; the overflow is intended and well defined for an
    // unsigned type.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the upper 31 are used. The
    // result lies in 0 to bound - 1, and bound must not be 0.
    return static_cast<unsigned>((state_ >> 33) % bound);
  }

 private:
  // The start value is fixed, so each Random object yields the same sequence and a failure can be
  // repeated. An extra draw anywhere in a test changes all the texts that the same object makes
  // after it.
  unsigned long long state_ = 0x9E3779B97F4A7C15ull;
};

// Runs of ASCII, double-byte characters, half-width katakana and stray bytes
// (lone lead bytes, 0x80, 0xA0, 0xFD-0xFF, invalid trail bytes), without NUL.
std::string mixed_text(Random& r, size_t size) {
  // A kind is drawn for a whole run of 1 to 20 characters, not for each one, so that stretches
  // long enough for the block loops alternate with short ones that break them up.
  std::string s;
  while (s.size() < size) {
    const unsigned kind = r.next(8), run = 1 + r.next(20);
    for (unsigned k = 0; k < run && s.size() < size; ++k) {
      switch (kind) {
        // Three of the eight kinds give ASCII from 0x20 to 0x7E, two give pairs with lead byte
        // 0x82, and the other three have one share each.
        case 0: case 1: case 2: s += static_cast<char>(0x20 + r.next(0x5F)); break;
        case 3: case 4: s += bytes({0x82, 0x9F + static_cast<int>(r.next(0x53))}); break;
        // The trail byte runs from 0x40 to 0xFC and so includes 0x7F, which makes an invalid pair
        // now and then.
        case 5: s += bytes({0x88 + static_cast<int>(r.next(0x10)), 0x40 + static_cast<int>(r.next(0xBD))}); break;
        case 6: s += static_cast<char>(0xA1 + r.next(0x3F)); break;
        default: s += static_cast<char>(1 + r.next(255)); break;
      }
    }
  }
  // A pair can carry the text one byte past size. Cutting it back leaves a lone lead byte at the
  // end, a case that the callers want covered.
  s.resize(size);
  return s;
}

// The reference: one character at a time through the double-byte rule, each
// converted on its own.
wstring decode_by_characters(const std::string& text) {
  wstring out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The second byte is not tested for being a trail byte: whatever follows a lead byte belongs
    // to it, unless the text ends there or the byte is NUL. The decoder under test has to group
    // its input the same way.
    const bool pair = qz::is_lead_byte(b) && i + 1 < text.size() && text[i + 1] != 0;
    WCHAR unit[2];
    // The counted routine gets one character at a time, which leaves its block loops nothing to
    // work on; that is what makes the result usable as a reference for whole texts.
    qz::sjis_decode(text.data() + i, pair ? 2 : 1, unit);
    out += unit[0];
    i += pair ? 2 : 1;
  }
  return out;
}

TEST(Cp932Routines, BlocksDecodeAsCharacterByCharacter) {
  Random r;
  // The sizes stand just below, at and just above 16, 32 and 4096, where a loop over blocks or
  // chunks passes from full steps to its remainder, and include texts of several chunks.
  for (size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4095u, 4096u, 4097u, 8193u, 20000u}) {
    for (int round = 0; round < 8; ++round) {
      const std::string text = mixed_text(r, size);
      const wstring expected = decode_by_characters(text);
      // One unit for each byte is the most that decoding gives, so the counted form has room for
      // any text of this size.
      std::vector<WCHAR> out(size + 1, WCHAR(0x5A));
      const size_t n = qz::sjis_decode(text.data(), text.size(), out.data());
      ASSERT_EQ(hex_units(wstring(out.data(), n)), hex_units(expected)) << "size " << size;
      // The length function must agree with the conversion, because Utf16Text sizes its block from
      // it.
      EXPECT_EQ(qz::sjis_decoded_length(text.data(), text.size()), n);
      // The terminated form, with the exact capacity and one unit less.
      EXPECT_EQ(hex_units(decode(text)), hex_units(expected));
      GuardedBuffer<WCHAR> exact(static_cast<int>(n + 1));
      EXPECT_EQ(qz::sjis_to_utf16(text.c_str(), exact.get(), exact.capacity()), static_cast<int>(n + 1));
      EXPECT_EQ(exact[n], 0);
      EXPECT_TRUE(exact.intact());
      // n places are one too few for n units and a terminator. The conversion has to report 0, and
      // the loop below checks that it leaves no part of the text behind.
      GuardedBuffer<WCHAR> short_one(static_cast<int>(n), 0);
      EXPECT_EQ(qz::sjis_to_utf16(text.c_str(), short_one.get(), short_one.capacity()), 0);
      EXPECT_TRUE(short_one.intact());
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(short_one[i], 0) << "left after a failure, unit " << i;
    }
  }
}

TEST(Cp932Routines, BlocksEncodeAsUnitByUnit) {
  Random r;
  // The samples mix units that take two bytes, one byte, a best-fit form or a question mark, and
  // lone surrogates, so the output position advances unevenly within a block.
  const WCHAR samples[] = {0x3042, 0x30BD, 0x4E9C, 0xFF71, 0x00A5, 0x00B7, 0x301C, 0xD800,
                           0xDC00, 0xE000, 0xF8F0, 0x2252, 0x0100, 0xFFFF, 0x3000};
  for (size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4095u, 4096u, 4097u, 8193u, 20000u}) {
    for (int round = 0; round < 8; ++round) {
      wstring text;
      while (text.size() < size) {
        // One kind gives ASCII, one the samples, one any unit from 1 to 0xFFFF. Zero is left out,
        // since the terminated conversion below would stop at it.
        const unsigned kind = r.next(3), run = 1 + r.next(24);
        for (unsigned k = 0; k < run && text.size() < size; ++k) {
          text += kind == 0 ? static_cast<WCHAR>(1 + r.next(0x7F))
                  : kind == 1 ? samples[r.next(sizeof samples / sizeof samples[0])]
                              : static_cast<WCHAR>(1 + r.next(0xFFFF));
        }
      }
      // Encoding unit by unit is a valid reference even where two surrogates happen to form a
      // pair, because each half gives its own question mark in these routines.
      std::string expected;
      for (WCHAR u : text) {
        char form[2];
        expected.append(form, qz::sjis_encode(&u, 1, form));
      }
      // Room for two bytes per unit and no terminator: the counted form does not write one.
      std::vector<char> out(2 * size, 'Z');
      const size_t n = qz::sjis_encode(text.data(), text.size(), out.data());
      ASSERT_EQ(qztest::hex(std::string(out.data(), n).c_str()), qztest::hex(expected.c_str())) << "size " << size;
      EXPECT_EQ(qz::sjis_encoded_length(text.data(), text.size()), n);
      GuardedBuffer<char> exact(static_cast<int>(n + 1));
      EXPECT_EQ(qz::utf16_to_sjis(text.c_str(), exact.get(), exact.capacity()), static_cast<int>(n + 1));
      EXPECT_EQ(std::string(exact.get(), n), expected);
      EXPECT_EQ(exact[n], 0);
      EXPECT_TRUE(exact.intact());
      // One byte short of text and terminator. When the text ends in a pair this must not leave
      // the first half of it, so all n bytes are checked for zero.
      GuardedBuffer<char> short_one(static_cast<int>(n), 0);
      EXPECT_EQ(qz::utf16_to_sjis(text.c_str(), short_one.get(), short_one.capacity()), 0);
      EXPECT_TRUE(short_one.intact());
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(short_one[i], 0) << "left after a failure, byte " << i;
    }
  }
}

// Texts of whole blocks of double-byte forms fill the 2 * length bytes that the
// counted encoder asks for exactly; nothing may be written after them.
TEST(Cp932Routines, EncodeNoFurtherThanTwoBytesPerUnit) {
  // Each of these characters has a two-byte form, so 16 units fill 32 bytes to the last one. A
  // block store that writes more than it reports would reach the guard.
  for (WCHAR unit : {WCHAR(0x3042), WCHAR(0x30BD), WCHAR(0x4E9C)}) {
    for (size_t size : {16u, 32u, 48u, 4096u}) {
      const wstring text(size, unit);
      GuardedBuffer<char> out(static_cast<int>(2 * size));
      EXPECT_EQ(qz::sjis_encode(text.data(), text.size(), out.get()), 2 * size);
      EXPECT_TRUE(out.intact()) << "unit " << static_cast<unsigned>(unit) << ", size " << size;
    }
  }
}

// The terminated conversions work in chunks and take some shortcuts only at
// aligned addresses: texts that start at every offset, long runs of ASCII, pairs
// and terminators at chunk borders.
TEST(Cp932Routines, TerminatedTextsAtEveryAlignment) {
  Random r;
  // Twenty offsets go past a full cycle of 16-byte alignment for the narrow text, and past two for
  // the wide one, whose units are two bytes each.
  for (size_t offset = 0; offset < 20; ++offset) {
    for (size_t size : {5u, 40u, 64u, 96u, 4096u, 4100u, 9000u}) {
      // The prefix only moves the start of the text and is not converted. text points into narrow,
      // which must not change while text is in use.
      std::string narrow(offset, 'x');
      narrow += std::string(size / 2, 'a') + mixed_text(r, size / 2);
      const char* text = narrow.c_str() + offset;
      const wstring expected_wide = decode_by_characters(text);
      // Exactly the units and the terminator, so a conversion that asks for more room than it
      // needs fails here.
      std::vector<WCHAR> wide(expected_wide.size() + 1);
      ASSERT_EQ(qz::sjis_to_utf16(text, wide.data(), static_cast<int>(wide.size())),
                static_cast<int>(wide.size()));
      EXPECT_EQ(hex_units(wstring(wide.data(), expected_wide.size())), hex_units(expected_wide))
          << "offset " << offset << ", size " << size;
      // With room to spare, a zero-filled buffer stays zero after the terminator.
      std::vector<WCHAR> roomy(expected_wide.size() + 40, 0);
      ASSERT_EQ(qz::sjis_to_utf16(text, roomy.data(), static_cast<int>(roomy.size())),
                static_cast<int>(expected_wide.size() + 1));
      for (size_t k = expected_wide.size(); k < roomy.size(); ++k) ASSERT_EQ(roomy[k], 0) << "unit " << k;

      qztest::wstring wide_text(offset, WCHAR('x'));
      // expected_wide already begins with the decoded letters, so the wide text has a run of ASCII
      // twice as long as the narrow one, followed by the mixed part.
      wide_text += wstring(size / 2, WCHAR('a')) + expected_wide;
      const WCHAR* units_text = wide_text.c_str() + offset;
      std::string expected_narrow;
      // Stopping at the first zero is enough, because mixed_text produces no NUL and so no zero
      // unit comes before the terminator.
      for (const WCHAR* u = units_text; *u; ++u) {
        char form[2];
        expected_narrow.append(form, qz::sjis_encode(u, 1, form));
      }
      GuardedBuffer<char> out(static_cast<int>(expected_narrow.size() + 1));
      ASSERT_EQ(qz::utf16_to_sjis(units_text, out.get(), out.capacity()), out.capacity());
      EXPECT_EQ(std::string(out.get(), expected_narrow.size()), expected_narrow)
          << "offset " << offset << ", size " << size;
      EXPECT_TRUE(out.intact());
      // The same text with one byte less room has to be refused as a whole, at each offset.
      GuardedBuffer<char> short_one(out.capacity() - 1);
      EXPECT_EQ(qz::utf16_to_sjis(units_text, short_one.get(), short_one.capacity()), 0);
      EXPECT_TRUE(short_one.intact());
      // With room to spare, nothing after the terminator is written, in either direction.
      std::vector<char> roomy_narrow(expected_narrow.size() + 80, 'Z');
      ASSERT_EQ(qz::utf16_to_sjis(units_text, roomy_narrow.data(), static_cast<int>(roomy_narrow.size())),
                static_cast<int>(expected_narrow.size() + 1));
      for (size_t k = expected_narrow.size() + 1; k < roomy_narrow.size(); ++k) ASSERT_EQ(roomy_narrow[k], 'Z') << k;
      std::vector<WCHAR> roomy_wide(expected_wide.size() + 80, WCHAR(0x5A));
      ASSERT_EQ(qz::sjis_to_utf16(text, roomy_wide.data(), static_cast<int>(roomy_wide.size())),
                static_cast<int>(expected_wide.size() + 1));
      // The check starts after the terminator and looks for the fill value, not for zero, so a
      // block store that spills over the end shows even if it writes zeros.
      for (size_t k = expected_wide.size() + 1; k < roomy_wide.size(); ++k) ASSERT_EQ(roomy_wide[k], 0x5A) << k;
    }
  }
}

// Texts that end exactly where their heap block ends, at every length up to a
// few blocks, so that the address sanitizer reports any read after the
// terminator (or, for the counted forms, after the last byte or unit).
TEST(Cp932Routines, ReadNothingAfterTheEndOfTheText) {
  struct Kind {
    const char* what;
    // A plain function pointer: the lambdas below capture nothing and so convert to it. The
    // generator is passed in, so that the mixed texts differ from size to size.
    std::string (*make)(size_t size, Random& r);
  } const kinds[] = {
      {"ASCII", [](size_t size, Random&) { return std::string(size, 'a'); }},
      {"pairs", [](size_t size, Random&) {
         std::string s;
         while (s.size() < size) s += bytes({0x82, 0xA0});
         // Size 5, for example, is first filled to 6 bytes and then cut, which leaves two pairs
         // and 0x82.
         s.resize(size);  // an odd size ends with a lone lead byte
         return s;
       }},
      {"ASCII, then a lead byte", [](size_t size, Random&) {
         std::string s(size, 'b');
         // Size 0 has no last byte to replace.
         if (size > 0) s[size - 1] = static_cast<char>(0x88);
         return s;
       }},
      {"mixed", [](size_t size, Random& r) { return mixed_text(r, size); }},
  };
  Random r;
  for (const Kind& kind : kinds) {
    // Up to 40 bytes covers two blocks of 16 or one of 32 with a remainder of up to 8, and also
    // the texts shorter than a block.
    for (size_t size = 0; size <= 40; ++size) {
      SCOPED_TRACE(std::string(kind.what) + ", size " + std::to_string(size));
      const std::string narrow = kind.make(size, r);
      const wstring expected = decode_by_characters(narrow);
      ExactText<char> text(narrow.c_str());
      std::vector<WCHAR> wide(expected.size() + 1, WCHAR(0x5A));
      // The empty text gives -1 even though its terminator would fit in the one unit of room.
      EXPECT_EQ(QZ_SJIS2UNICODE(text, wide.data(), static_cast<int>(wide.size())),
                size == 0 ? -1 : static_cast<int>(wide.size()));
      EXPECT_EQ(hex_units(wstring(wide.data(), expected.size())), hex_units(expected));
      // The counted form, in a block of exactly `size` bytes without terminator.
      std::vector<char> counted(narrow.begin(), narrow.end());
      // For size 0 the vectors are empty and data() may be null, so the counted routine has to
      // accept a count of 0 without touching either pointer.
      std::vector<WCHAR> counted_out(size, WCHAR(0x5A));
      const size_t units = qz::sjis_decode(counted.data(), counted.size(), counted_out.data());
      EXPECT_EQ(hex_units(wstring(counted_out.data(), units)), hex_units(expected));

      ExactText<WCHAR> units_text(expected.c_str());
      std::string expected_narrow;
      for (WCHAR u : expected) {
        char form[2];
        expected_narrow.append(form, qz::sjis_encode(&u, 1, form));
      }
      std::vector<char> back(expected_narrow.size() + 1, 'Z');
      EXPECT_EQ(QZ_UNICODE2SJIS(units_text, back.data(), static_cast<int>(back.size())),
                expected.empty() ? -1 : static_cast<int>(back.size()));
      EXPECT_EQ(qztest::hex(std::string(back.data(), expected_narrow.size()).c_str()),
                qztest::hex(expected_narrow.c_str()));
      std::vector<WCHAR> counted_units(expected.begin(), expected.end());
      // Two bytes per unit is the room that the counted encoder asks for; n then tells how much of
      // it the text took.
      std::vector<char> counted_back(2 * counted_units.size(), 'Z');
      const size_t n = qz::sjis_encode(counted_units.data(), counted_units.size(), counted_back.data());
      EXPECT_EQ(std::string(counted_back.data(), n), expected_narrow);
    }
  }
}

TEST(Cp932Routines, TakeNulAsAnOrdinaryCharacter) {
  struct Case {
    std::string text;
    wstring expected;
  } const cases[] = {
      {bytes({0x82, 0x00, 'a'}), units({kDefaultUnit, 0, 'a'})},  // a lead byte before NUL is alone
      {bytes({'a', 0x00, 0x82, 0xA0}), units({'a', 0, 0x3042})},
      {bytes({0x00}), units({0})},
  };
  for (const Case& c : cases) {
    // One unit per byte is enough room, with or without NUL among the bytes.
    std::vector<WCHAR> out(c.text.size());
    const size_t n = qz::sjis_decode(c.text.data(), c.text.size(), out.data());
    EXPECT_EQ(hex_units(wstring(out.data(), n)), hex_units(c.expected));
    EXPECT_EQ(qz::sjis_decoded_length(c.text.data(), c.text.size()), n);
    std::vector<char> back(2 * n);
    const size_t m = qz::sjis_encode(out.data(), n, back.data());
    // The text encoded back need not equal the input, since a lone lead byte has become the middle
    // dot with its two bytes. Only the agreement of conversion and length function is checked.
    EXPECT_EQ(m, qz::sjis_encoded_length(out.data(), n));
  }
  const WCHAR with_nul[] = {'a', 0, 0x3042};
  char out[6];
  // One byte for a, one for NUL and two for U+3042 make 4. The comparison below uses the length,
  // as a C string comparison would end at the NUL.
  ASSERT_EQ(qz::sjis_encode(with_nul, 3, out), 4u);
  EXPECT_EQ(std::string(out, 4), bytes({'a', 0, 0x82, 0xA0}));
}

TEST(Cp932Routines, RefuseACapacityBelowOne) {
  // The arrays are larger than the capacities passed, so a wrong write would land inside them and
  // show as a changed first element.
  WCHAR wide[2] = {0x5A, 0x5A};
  char narrow[2] = {'Z', 'Z'};
  const WCHAR text[] = {'a', 0};
  EXPECT_EQ(qz::sjis_to_utf16("a", wide, 0), 0);
  // A negative capacity turned into size_t would become a huge room, which is why it is tested
  // apart from 0.
  EXPECT_EQ(qz::sjis_to_utf16("a", wide, -5), 0);
  EXPECT_EQ(qz::utf16_to_sjis(text, narrow, 0), 0);
  EXPECT_EQ(QZ_SJIS2UNICODE("a", wide, 0), 0);
  EXPECT_EQ(QZ_UNICODE2SJIS(text, narrow, -1), 0);
  EXPECT_EQ(wide[0], 0x5A);
  EXPECT_EQ(narrow[0], 'Z');
}

// ---- the length-based conversions ----

using qz::Cp932Problem;
using qz::Cp932Result;
using qz::OnProblem;

const char* problem_name(Cp932Problem p) {
  // There is no default label, so a compiler can warn when a new enumerator has no name here. The
  // return after the switch serves values outside the list.
  switch (p) {
    case Cp932Problem::kNone: return "none";
    case Cp932Problem::kUndefinedPair: return "undefined pair";
    case Cp932Problem::kLoneLead: return "lone lead";
    case Cp932Problem::kUndefinedByte: return "undefined byte";
    case Cp932Problem::kMalformedInput: return "malformed input";
    case Cp932Problem::kBestFit: return "best fit";
    case Cp932Problem::kNoForm: return "no form";
    case Cp932Problem::kNoRoom: return "no room";
  }
  return "?";
}

// UTF-8 through the runtime codec, which the tests take as given.
std::string to_utf8(const wstring& text) {
  // Three bytes per unit is the most UTF-8 takes: a surrogate pair needs four for its two units.
  // The string is cut to the written length afterwards.
  std::string out(3 * text.size(), '\0');
  const qz::UtfResult r = qz::utf16_to_utf8(text.data(), text.size(), &out[0], out.size(), qz::UtfPolicy::kReplace);
  out.resize(r.written);
  return out;
}

// The four conversions behind one signature, each output as a byte string (a
// UTF-16 output as its units, two bytes each), so that one table serves both
// outputs or both inputs of a direction.
struct Converted {
  std::string output;  // bytes; UTF-16 units stored low byte first
  // Counts elements, not bytes: for a UTF-16 output, output holds twice as many bytes as
  // result.written says units.
  Cp932Result result;
};

// Shifts and masks give the same byte order on any processor: 0x3042 becomes 42 30. The parameter
// hides the function units within this body.
std::string unit_bytes(const WCHAR* units, size_t count) {
  std::string s;
  for (size_t k = 0; k < count; ++k) {
    s += static_cast<char>(units[k] & 0xFF);
    s += static_cast<char>(units[k] >> 8);
  }
  return s;
}

wstring bytes_units(const std::string& s) {
  wstring w;
  for (size_t k = 0; k + 1 < s.size(); k += 2) {
    // The casts to unsigned char keep a byte above 0x7F from being sign-extended into the upper
    // half. The shift binds tighter than the or, so no parentheses are needed.
    w += static_cast<WCHAR>(static_cast<unsigned char>(s[k]) | static_cast<unsigned char>(s[k + 1]) << 8);
  }
  return w;
}

// The block loops the length-based conversions run with: each test of them runs
// once for every path (portable, SSE2, AVX2), all compared with the same
// expectations.
using qz::cp932_kernels::Kernels;
using qz::cp932_kernels::Path;
// Shared by the conversion helpers and the runners, which read it at each call. The fixture points
// it to the path under test and puts the active one back afterwards.
const Kernels* g_kernels = &qz::cp932_kernels::active_kernels();

// Runs a conversion with exactly `capacity` units of output behind a guard.
Converted sjis_to_utf16_counted(const std::string& in, size_t capacity, OnProblem on, bool at_end = true) {
  GuardedBuffer<WCHAR> out(static_cast<int>(capacity));
  Converted c;
  // With at_end false more input may follow, so a character cut off by the end is left unread and
  // reported as no problem. With true it is converted as it stands.
  c.result = qz::cp932_kernels::convert_sjis_to_utf16(*g_kernels, in.data(), in.size(), out.get(), capacity, on, at_end);
  EXPECT_TRUE(out.intact());
  EXPECT_LE(c.result.written, capacity);
  c.output = unit_bytes(out.get(), c.result.written);
  return c;
}

// The capacity is in bytes of UTF-8. A single byte of half-width katakana becomes three, so
// callers that want room for anything pass three times the input size.
Converted sjis_to_utf8_counted(const std::string& in, size_t capacity, OnProblem on, bool at_end = true) {
  GuardedBuffer<char> out(static_cast<int>(capacity));
  Converted c;
  c.result = qz::cp932_kernels::convert_sjis_to_utf8(*g_kernels, in.data(), in.size(), out.get(), capacity, on, at_end);
  EXPECT_TRUE(out.intact());
  EXPECT_LE(c.result.written, capacity);
  c.output.assign(out.get(), c.result.written);
  return c;
}

// read and problem_at count units of the input here, while written and the capacity count bytes.
Converted utf16_to_sjis_counted(const wstring& in, size_t capacity, OnProblem on, bool at_end = true) {
  GuardedBuffer<char> out(static_cast<int>(capacity));
  Converted c;
  c.result = qz::cp932_kernels::convert_utf16_to_sjis(*g_kernels, in.data(), in.size(), out.get(), capacity, on, at_end);
  EXPECT_TRUE(out.intact());
  EXPECT_LE(c.result.written, capacity);
  c.output.assign(out.get(), c.result.written);
  return c;
}

// The output is no longer than the input in bytes: a malformed stretch of one or more bytes gives
// one question mark, and a four-byte character gives two.
Converted utf8_to_sjis_counted(const std::string& in, size_t capacity, OnProblem on, bool at_end = true) {
  GuardedBuffer<char> out(static_cast<int>(capacity));
  Converted c;
  c.result = qz::cp932_kernels::convert_utf8_to_sjis(*g_kernels, in.data(), in.size(), out.get(), capacity, on, at_end);
  EXPECT_TRUE(out.intact());
  EXPECT_LE(c.result.written, capacity);
  c.output.assign(out.get(), c.result.written);
  return c;
}

std::string hex_bytes(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that b >> 4 stays within 0 to 15; a negative char would index
  // before the digits. A NUL is printed like any other byte, because the length comes from the
  // string.
  for (unsigned char b : s) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void expect_result(const Cp932Result& r, size_t read, size_t written, Cp932Problem problem, size_t at) {
  EXPECT_EQ(r.read, read);
  EXPECT_EQ(r.written, written);
  EXPECT_STREQ(problem_name(r.problem), problem_name(problem));
  // The position has a meaning only together with a problem, so it is not compared for kNone; the
  // tables put 0 there.
  if (problem != Cp932Problem::kNone) EXPECT_EQ(r.problem_at, at);
}

class Cp932Counted : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    // The skip comes before the path is selected, so the instructions of a path that the processor
    // lacks are not run.
    if (!qz::cp932_kernels::path_supported(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    g_kernels = &qz::cp932_kernels::kernels_for(GetParam());
  }
  // Restored after each test, because the next one may not set the pointer itself.
  void TearDown() override { g_kernels = &qz::cp932_kernels::active_kernels(); }
};

// Without the name function the variants would be numbered; with it a failure names the path. The
// names have to be distinct and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryPath, Cp932Counted, ::testing::Values(Path::kPortable, Path::kSse2, Path::kAvx2),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return info.param == Path::kPortable ? "Portable"
                                  : info.param == Path::kSse2   ? "Sse2"
                                                                : "Avx2";
                         });

// The public entries take the widest path the processor has.
TEST(Cp932Paths, TheEntriesTakeTheWidestSupportedPath) {
  // SSE2 is taken as the least that the active path uses; the portable path is reached through the
  // parameterized tests instead.
  const Path widest = qz::cp932_kernels::path_supported(Path::kAvx2) ? Path::kAvx2 : Path::kSse2;
  // Compares addresses, so kernels_for has to return the same object for a path each time, not a
  // copy.
  EXPECT_EQ(&qz::cp932_kernels::active_kernels(), &qz::cp932_kernels::kernels_for(widest));
  // The literal is split because a hex escape takes all the hex digits that follow: without the
  // gap the letters abc would become part of the last escape.
  const char text[] = "\x82\xA0" "abc";
  WCHAR out[8];
  // The count 5 leaves out the terminator: a pair and three letters are 5 bytes and 4 units.
  const Cp932Result r = qz::convert_sjis_to_utf16(text, 5, out, 8, OnProblem::kReplace);
  EXPECT_EQ(r.written, 4u);
  EXPECT_EQ(out[0], 0x3042);
}

// Decoding, to UTF-16 and to UTF-8 alike: what each problem gives, where it is
// reported, and where kStop stops (before the character, nothing of it written).
TEST_P(Cp932Counted, DecodingReportsEachProblem) {
  struct Case {
    const char* what;
    std::string text;
    wstring expected;
    Cp932Problem problem;
    size_t at;  // byte offset of the first replaced character
  } const cases[] = {
      {"ASCII", "abc", units({'a', 'b', 'c'}), Cp932Problem::kNone, 0},
      {"kana and kanji", bytes({0x82, 0xA0, 0x83, 0x5C, 0x88, 0x9F}), units({0x3042, 0x30BD, 0x4E9C}),
       Cp932Problem::kNone, 0},
      {"the middle dot is a character", bytes({0x81, 0x45}), units({0x30FB}), Cp932Problem::kNone, 0},
      {"half-width katakana", bytes({0xA1, 0xDF}), units({0xFF61, 0xFF9F}), Cp932Problem::kNone, 0},
      {"NEC, IBM and user-defined pairs", bytes({0x87, 0x40, 0xFA, 0x40, 0xED, 0x40, 0xF0, 0x40}),
       units({0x2460, 0x2170, 0x7E8A, 0xE000}), Cp932Problem::kNone, 0},
      {"NUL is a character", bytes({'a', 0, 0x82, 0xA0}), units({'a', 0, 0x3042}), Cp932Problem::kNone, 0},
      {"undefined pair", bytes({'x', 0x85, 0x40, 'A'}), units({'x', kDefaultUnit, 'A'}),
       Cp932Problem::kUndefinedPair, 1},
      {"undefined pair 0xFC 0xFC", bytes({0xFC, 0xFC}), units({kDefaultUnit}), Cp932Problem::kUndefinedPair, 0},
      {"lead byte and no trail byte", bytes({0x82, 0xA0, 0x81, 0x20, 'A'}), units({0x3042, kDefaultUnit, 'A'}),
       Cp932Problem::kUndefinedPair, 2},
      {"lead byte and 0x7F", bytes({0x81, 0x7F}), units({kDefaultUnit}), Cp932Problem::kUndefinedPair, 0},
      {"lead byte at the end", bytes({'a', 'b', 0x82}), units({'a', 'b', kDefaultUnit}), Cp932Problem::kLoneLead, 2},
      {"lead byte before NUL", bytes({0x82, 0, 'a'}), units({kDefaultUnit, 0, 'a'}), Cp932Problem::kLoneLead, 0},
      {"0x80", bytes({'a', 0x80}), units({'a', 0x0080}), Cp932Problem::kUndefinedByte, 1},
      {"0xA0", bytes({0xA0, 'a'}), units({0xF8F0, 'a'}), Cp932Problem::kUndefinedByte, 0},
      {"0xFD to 0xFF", bytes({0x82, 0xA0, 0xFD, 0xFE, 0xFF}), units({0x3042, 0xF8F1, 0xF8F2, 0xF8F3}),
       Cp932Problem::kUndefinedByte, 2},
      {"the first of two problems", bytes({'a', 0xFF, 0x85, 0x40}), units({'a', 0xF8F3, kDefaultUnit}),
       Cp932Problem::kUndefinedByte, 1},
      {"empty", "", wstring(), Cp932Problem::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string utf8 = to_utf8(c.expected);
    const bool bad = c.problem != Cp932Problem::kNone;
    // The units and bytes written before the replaced character.
    size_t units_before = 0;
    // Steps over the characters before the problem, two bytes for a lead byte and one otherwise,
    // which is enough because those characters are well-formed. For 82 A0 FD FE FF with the
    // problem at 2 this gives 1 unit, or 3 bytes of UTF-8.
    for (size_t i = 0; i < c.at; i += qz::is_lead_byte(static_cast<unsigned char>(c.text[i])) ? 2 : 1) {
      ++units_before;
    }
    const size_t utf8_before = to_utf8(c.expected.substr(0, units_before)).size();

    // The room is exactly what the result needs, so a conversion that wants spare places would
    // report kNoRoom here. With kReplace the whole input is read and the first problem is still
    // reported.
    Converted wide = sjis_to_utf16_counted(c.text, c.expected.size(), OnProblem::kReplace);
    EXPECT_EQ(hex_units(bytes_units(wide.output)), hex_units(c.expected));
    expect_result(wide.result, c.text.size(), c.expected.size(), c.problem, c.at);
    Converted narrow = sjis_to_utf8_counted(c.text, utf8.size(), OnProblem::kReplace);
    EXPECT_EQ(hex_bytes(narrow.output), hex_bytes(utf8));
    expect_result(narrow.result, c.text.size(), utf8.size(), c.problem, c.at);

    // Four places to spare make sure that the stop comes from the problem and not from a full
    // output.
    wide = sjis_to_utf16_counted(c.text, c.expected.size() + 4, OnProblem::kStop);
    EXPECT_EQ(hex_units(bytes_units(wide.output)), hex_units(bad ? c.expected.substr(0, units_before) : c.expected));
    // After a stop, read equals the position of the problem, so the caller can handle that
    // character and go on from there.
    expect_result(wide.result, bad ? c.at : c.text.size(), bad ? units_before : c.expected.size(), c.problem, c.at);
    narrow = sjis_to_utf8_counted(c.text, utf8.size() + 4, OnProblem::kStop);
    EXPECT_EQ(hex_bytes(narrow.output), hex_bytes(bad ? utf8.substr(0, utf8_before) : utf8));
    expect_result(narrow.result, bad ? c.at : c.text.size(), bad ? utf8_before : utf8.size(), c.problem, c.at);
  }
}

// Encoding from UTF-16 (and, for every case without a lone surrogate, the same
// text in UTF-8): exact forms, best fit, no form, malformed input.
TEST_P(Cp932Counted, EncodingReportsEachProblem) {
  // A surrogate pair and a lone surrogate differ in the report: the pair is valid input without a
  // form (kNoForm, two question marks), the lone one is kMalformedInput.
  struct Case {
    const char* what;
    wstring text;
    std::string expected;
    Cp932Problem problem;
    size_t at;  // unit offset of the first replaced character
  } const cases[] = {
      {"ASCII", units({'a', 'b', 'c'}), "abc", Cp932Problem::kNone, 0},
      {"kana", units({0x3042, 0x30BD, '\\'}), bytes({0x82, 0xA0, 0x83, 0x5C, 0x5C}), Cp932Problem::kNone, 0},
      {"NEC and IBM duplicates are exact", units({0x2252, 0x2170}), bytes({0x81, 0xE0, 0xFA, 0x40}),
       Cp932Problem::kNone, 0},
      {"middle dot, question mark", units({0x30FB, '?'}), bytes({0x81, 0x45, '?'}), Cp932Problem::kNone, 0},
      {"U+0080 and U+F8F0 to U+F8F3", units({0x0080, 0xF8F0, 0xF8F3}), bytes({0x80, 0xA0, 0xFF}),
       Cp932Problem::kNone, 0},
      {"user-defined area", units({0xE000, 0xE757}), bytes({0xF0, 0x40, 0xF9, 0xFC}), Cp932Problem::kNone, 0},
      {"NUL is a character", units({'a', 0, 0x3042}), bytes({'a', 0, 0x82, 0xA0}), Cp932Problem::kNone, 0},
      {"best fit: yen sign", units({0x00A5}), "\\", Cp932Problem::kBestFit, 0},
      {"best fit: e acute", units({'x', 0x00E9, 'y'}), "xey", Cp932Problem::kBestFit, 1},
      {"best fit: micro sign", units({0x3042, 0x00B5}), bytes({0x82, 0xA0, 0x83, 0xCA}), Cp932Problem::kBestFit, 1},
      {"no form: wave dash", units({'a', 0x301C}), "a?", Cp932Problem::kNoForm, 1},
      {"no form: U+FFFF", units({0xFFFF}), "?", Cp932Problem::kNoForm, 0},
      {"no form above U+FFFF gives two", units({'a', 0xD83D, 0xDE00, 'b'}), "a??b", Cp932Problem::kNoForm, 1},
      {"the first of two problems", units({0x301C, 0x00A5}), "?\\", Cp932Problem::kNoForm, 0},
      {"lone high surrogate", units({0xD800, 'a'}), "?a", Cp932Problem::kMalformedInput, 0},
      {"lone high surrogate at the end", units({'a', 0xDBFF}), "a?", Cp932Problem::kMalformedInput, 1},
      {"lone low surrogate", units({'a', 0xDFFF}), "a?", Cp932Problem::kMalformedInput, 1},
      {"empty", wstring(), "", Cp932Problem::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool bad = c.problem != Cp932Problem::kNone;
    size_t bytes_before = 0;
    // One byte for ASCII and two for the rest holds for the units that come before a problem in
    // this table. A case with half-width katakana before its problem would need a different count.
    for (size_t i = 0; i < c.at; ++i) bytes_before += static_cast<unsigned>(c.text[i]) < 0x80 ? 1 : 2;
    Converted r = utf16_to_sjis_counted(c.text, c.expected.size(), OnProblem::kReplace);
    EXPECT_EQ(hex_bytes(r.output), hex_bytes(c.expected));
    expect_result(r.result, c.text.size(), c.expected.size(), c.problem, c.at);
    r = utf16_to_sjis_counted(c.text, c.expected.size() + 4, OnProblem::kStop);
    EXPECT_EQ(hex_bytes(r.output), hex_bytes(bad ? c.expected.substr(0, bytes_before) : c.expected));
    expect_result(r.result, bad ? c.at : c.text.size(), bad ? bytes_before : c.expected.size(), c.problem, c.at);

    // UTF-8 has no valid form for a lone surrogate, so these cases cannot be repeated in it.
    if (c.problem == Cp932Problem::kMalformedInput) continue;
    const std::string utf8 = to_utf8(c.text);
    // The position is counted in bytes of UTF-8 here: the micro sign after U+3042 is at unit 1 but
    // at byte 3.
    const size_t utf8_at = to_utf8(c.text.substr(0, c.at)).size();
    r = utf8_to_sjis_counted(utf8, c.expected.size(), OnProblem::kReplace);
    EXPECT_EQ(hex_bytes(r.output), hex_bytes(c.expected));
    expect_result(r.result, utf8.size(), c.expected.size(), c.problem, utf8_at);
    r = utf8_to_sjis_counted(utf8, c.expected.size() + 4, OnProblem::kStop);
    EXPECT_EQ(hex_bytes(r.output), hex_bytes(bad ? c.expected.substr(0, bytes_before) : c.expected));
    expect_result(r.result, bad ? utf8_at : utf8.size(), bad ? bytes_before : c.expected.size(), c.problem, utf8_at);
  }
}

// Malformed UTF-8: one '?' for each maximal ill-formed stretch.
TEST_P(Cp932Counted, MalformedUtf8GivesOneDefaultBytePerStretch) {
  // A stretch is the longest start of a valid sequence. E3 81 could still become a character and
  // gives one question mark when cut off, while ED cannot be followed by A0, so ED A0 80 gives
  // three.
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
    size_t at;
  } const cases[] = {
      {"stray continuation byte", "a\x80" "b", "a?b", 1},
      {"overlong form", "\xC0\xAF" "x", "??x", 0},
      {"cut off by the end", "x\xE3\x81", "x?", 1},
      {"cut off by a letter", "\xE3\x81" "a", "?a", 0},
      {"surrogate in UTF-8", "\xED\xA0\x80", "???", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????", 0},
      {"0xFF", "\xFF\xE3\x81\x82", bytes({'?', 0x82, 0xA0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Converted r = utf8_to_sjis_counted(c.text, c.expected.size(), OnProblem::kReplace);
    EXPECT_EQ(hex_bytes(r.output), hex_bytes(c.expected));
    expect_result(r.result, c.text.size(), c.expected.size(), Cp932Problem::kMalformedInput, c.at);
    r = utf8_to_sjis_counted(c.text, c.expected.size(), OnProblem::kStop);
    // One expected position serves as read, written and problem_at, because ASCII takes one byte
    // on both sides. A case with kana before the problem would need separate numbers.
    expect_result(r.result, c.at, c.at, Cp932Problem::kMalformedInput, c.at);  // the stretch follows ASCII only
  }
}

// Characters of each size in both encodings, for texts cut and squeezed at
// every point.
struct Character {
  std::string sjis;
  WCHAR unit;
};
// The nine characters take 14 bytes of Shift-JIS, 9 units of UTF-16 and 20 bytes of UTF-8, so the
// same capacity cuts the three outputs at different characters.
const Character kCharacters[] = {
    {"a", 'a'},
    {bytes({0x82, 0xA0}), 0x3042},  // あ
    {bytes({0xB1}), 0xFF71},        // ｱ, three bytes of UTF-8 from one
    {bytes({0x83, 0x5C}), 0x30BD},  // ソ
    {"\\", '\\'},
    {bytes({0x81, 0x81}), 0xFF1D},  // a lead byte as trail byte
    {bytes({0x83, 0xCA}), 0x03BC},  // μ, two bytes of UTF-8
    {"z", 'z'},
    {bytes({0x88, 0x9F}), 0x4E9C},  // 亜
};

// The output is full: the conversion stops before the first character that
// does not fit, never splitting one, at every capacity.
TEST_P(Cp932Counted, StopsBeforeACharacterThatDoesNotFit) {
  std::string sjis;
  wstring wide;
  // Each list starts with 0 and holds the size after each character, so entry k is the size of the
  // first k characters. The same k connects input and output positions.
  std::vector<size_t> sjis_ends{0}, wide_ends{0}, utf8_ends{0};
  for (int round = 0; round < 3; ++round) {
    for (const Character& c : kCharacters) {
      sjis += c.sjis;
      wide += c.unit;
      sjis_ends.push_back(sjis.size());
      wide_ends.push_back(wide.size());
      utf8_ends.push_back(to_utf8(wide).size());
    }
  }
  const std::string utf8 = to_utf8(wide);
  // The characters that fit in `capacity` by their output ends.
  auto fitting = [](const std::vector<size_t>& ends, size_t capacity) {
    size_t k = 0;
    while (k + 1 < ends.size() && ends[k + 1] <= capacity) ++k;
    // The largest k whose end still fits. The UTF-8 ends begin 0, 1, 4, 7, so capacity 5 gives k =
    // 2: 4 bytes written and, by the Shift-JIS ends, 3 bytes read.
    return k;
  };
  // Runs one past the full size, so that both the exact fit and a spare byte are covered.
  for (size_t capacity = 0; capacity <= utf8.size() + 1; ++capacity) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    const auto check = [&](const Converted& r, const std::vector<size_t>& in_ends,
                           const std::vector<size_t>& out_ends, const std::string& full_output,
                           size_t unit_size) {
      const size_t k = fitting(out_ends, capacity);
      EXPECT_EQ(r.result.read, in_ends[k]);
      EXPECT_EQ(r.result.written, out_ends[k]);
      // The ends of a UTF-16 output count units while the text compared is bytes, hence the
      // factor, which is 2 there and 1 for the others.
      EXPECT_EQ(r.output, full_output.substr(0, out_ends[k] * unit_size));
      // All characters fit: no problem may be reported, also when the output is filled to its last
      // place.
      const bool full = k + 1 == in_ends.size();
      EXPECT_STREQ(problem_name(r.result.problem), problem_name(full ? Cp932Problem::kNone : Cp932Problem::kNoRoom));
      if (!full) EXPECT_EQ(r.result.problem_at, in_ends[k]);
    };
    // Beyond the full size of this output a larger capacity only repeats the result, and the loop
    // goes on for the longer UTF-8 output.
    if (capacity <= wide.size()) {
      check(sjis_to_utf16_counted(sjis, capacity, OnProblem::kStop), sjis_ends, wide_ends,
            unit_bytes(wide.data(), wide.size()), 2);
    }
    check(sjis_to_utf8_counted(sjis, capacity, OnProblem::kReplace), sjis_ends, utf8_ends, utf8, 1);
    if (capacity <= sjis.size()) {
      check(utf16_to_sjis_counted(wide, capacity, OnProblem::kReplace), wide_ends, sjis_ends, sjis, 1);
      check(utf8_to_sjis_counted(utf8, capacity, OnProblem::kStop), utf8_ends, sjis_ends, sjis, 1);
    }
  }
  // After a replacement the problem stays the replacement.
  const Converted r = sjis_to_utf16_counted(bytes({0x80, 'a', 'b'}), 2, OnProblem::kReplace);
  // 0x80 is replaced and a fits, then b finds no room. The conversion stops there, yet it reports
  // the replacement at 0: the first problem wins over kNoRoom.
  expect_result(r.result, 2, 2, Cp932Problem::kUndefinedByte, 0);
}

// With at_end false a character cut off by the end of the input waits: two
// calls that split the input anywhere give what one call gives.
TEST_P(Cp932Counted, ContinuesACharacterCutOffByTheEndOfTheInput) {
  std::string sjis;
  wstring wide;
  for (const Character& c : kCharacters) sjis += c.sjis, wide += c.unit;
  sjis += bytes({0x85, 0x40, 0x80, 0x82});  // an undefined pair, an undefined byte, a lone lead byte
  wide += units({0xD83D, 0xDE00, 0x00A5, 0xD800});  // no form, best fit, a lone high surrogate
  // The last unit is a lone high surrogate, which UTF-8 cannot hold. Three of the four bytes of a
  // sequence take its place as the character that the end cuts off.
  const std::string utf8 = to_utf8(wide.substr(0, wide.size() - 1)) + "\xF0\x9F\x98";  // a cut-off sequence
  // Converts the input in two calls split at cut and joins the outputs. held is the most that the
  // first call may leave unread: 1 byte or unit, or 3 bytes of an unfinished UTF-8 sequence.
  const auto in_two = [](const auto& convert, const auto& input, size_t cut, size_t capacity, size_t held) {
    const auto first_part = input.substr(0, cut);
    const Converted first = convert(first_part, capacity, false);
    EXPECT_LE(cut - first.result.read, held) << "cut " << cut;
    // The second call starts where the first one stopped reading, not at the cut, so a held
    // character is seen again as a whole. It is told that the input ends.
    const Converted second = convert(input.substr(first.result.read), capacity, true);
    EXPECT_EQ(second.result.read, input.size() - first.result.read);
    return first.output + second.output;
  };
  const auto sjis16 = [](const std::string& in, size_t cap, bool end) {
    return sjis_to_utf16_counted(in, cap, OnProblem::kReplace, end);
  };
  const auto sjis8 = [](const std::string& in, size_t cap, bool end) {
    return sjis_to_utf8_counted(in, cap, OnProblem::kReplace, end);
  };
  const auto from16 = [](const wstring& in, size_t cap, bool end) {
    return utf16_to_sjis_counted(in, cap, OnProblem::kReplace, end);
  };
  const auto from8 = [](const std::string& in, size_t cap, bool end) {
    return utf8_to_sjis_counted(in, cap, OnProblem::kReplace, end);
  };
  // One call over the whole input, with ample room, gives the text that each split has to
  // reproduce.
  const std::string whole16 = sjis16(sjis, 64, true).output, whole8 = sjis8(sjis, 200, true).output;
  const std::string from_wide = from16(wide, 64, true).output, from_utf8 = from8(utf8, 64, true).output;
  // The cuts include 0 and the full size, where one of the two calls gets an empty input.
  for (size_t cut = 0; cut <= sjis.size(); ++cut) {
    EXPECT_EQ(hex_bytes(in_two(sjis16, sjis, cut, 64, 1)), hex_bytes(whole16)) << "cut " << cut;
    EXPECT_EQ(hex_bytes(in_two(sjis8, sjis, cut, 200, 1)), hex_bytes(whole8)) << "cut " << cut;
  }
  for (size_t cut = 0; cut <= wide.size(); ++cut) {
    EXPECT_EQ(hex_bytes(in_two(from16, wide, cut, 64, 1)), hex_bytes(from_wide)) << "cut " << cut;
  }
  for (size_t cut = 0; cut <= utf8.size(); ++cut) {
    EXPECT_EQ(hex_bytes(in_two(from8, utf8, cut, 64, 3)), hex_bytes(from_utf8)) << "cut " << cut;
  }
  // What is left at the end: a lead byte, a high surrogate, a valid prefix of
  // UTF-8, each only while more may follow.
  expect_result(sjis_to_utf16_counted(bytes({'a', 0x82}), 4, OnProblem::kStop, false).result, 1, 1,
                Cp932Problem::kNone, 0);
  // The second 0x81 is the trail byte of the pair, not a lead byte that waits for more. Two bytes
  // are read and U+FF1D takes three bytes of UTF-8.
  expect_result(sjis_to_utf8_counted(bytes({0x81, 0x81}), 4, OnProblem::kStop, false).result, 2, 3,
                Cp932Problem::kNone, 0);
  expect_result(utf16_to_sjis_counted(units({'a', 0xD83D}), 4, OnProblem::kStop, false).result, 1, 1,
                Cp932Problem::kNone, 0);
  expect_result(utf8_to_sjis_counted("a\xF0\x9F\x98", 4, OnProblem::kStop, false).result, 1, 1,
                Cp932Problem::kNone, 0);
  // 0x41 cannot continue the sequence that F0 began, so the stretch is malformed whatever follows
  // and is reported even though at_end is false.
  expect_result(utf8_to_sjis_counted("a\xF0\x41", 4, OnProblem::kStop, false).result, 1, 1,
                Cp932Problem::kMalformedInput, 1);
}

// Every byte pair and every unit give what the terminated conversions give, and
// the problem that the character's own conversion shows.
TEST_P(Cp932Counted, AgreesWithTheTerminatedConversionsOnEveryPairAndUnit) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string pair = bytes({first, second});
      // From the terminated form, a NUL standing for itself.
      const auto terminated = [](const std::string& t) { return t.empty() || t[0] == 0 ? units({0}) : decode(t); };
      // The terminated export ends at a NUL, so a pair that holds one is put together from its two
      // bytes: 82 00 gives the default unit and a zero unit.
      const wstring expected = first == 0 || second == 0
                                   ? terminated(pair.substr(0, 1)) + terminated(pair.substr(1, 1))
                                   : decode(pair);
      const Converted wide = sjis_to_utf16_counted(pair, 2, OnProblem::kReplace);
      ASSERT_EQ(hex_units(bytes_units(wide.output)), hex_units(expected)) << hex_bytes(pair);
      ASSERT_EQ(wide.result.read, 2u);
      // Two bytes give at most two units, and each takes at most three bytes of UTF-8, hence 6.
      const Converted narrow = sjis_to_utf8_counted(pair, 6, OnProblem::kReplace);
      ASSERT_EQ(narrow.output, to_utf8(expected)) << hex_bytes(pair);
      // A pair is a problem exactly when it decodes to the default unit and is
      // not the middle dot, or is a special single byte.
      const bool is_pair = qz::is_lead_byte(static_cast<unsigned char>(first)) && second != 0;
      if (is_pair) {
        // The default unit also belongs to 81 45, so that pair is excepted; otherwise the middle
        // dot would be expected as a problem.
        const bool undefined = expected[0] == kDefaultUnit && !(first == 0x81 && second == 0x45);
        ASSERT_STREQ(problem_name(wide.result.problem),
                     problem_name(undefined ? Cp932Problem::kUndefinedPair : Cp932Problem::kNone))
            << hex_bytes(pair);
      }
    }
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    const wstring unit(1, static_cast<WCHAR>(u));
    const Converted r = utf16_to_sjis_counted(unit, 2, OnProblem::kReplace);
    ASSERT_EQ(r.result.read, 1u);
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    // encode() cannot carry a zero unit, since the text would end before it, so its single byte is
    // given here.
    const std::string expected = u == 0 ? std::string(1, '\0') : encode(unit);
    ASSERT_EQ(hex_bytes(r.output), hex_bytes(expected)) << std::hex << u;
    // Exact when the form decodes back to the unit.
    Cp932Problem problem = Cp932Problem::kNone;
    if (surrogate) {
      problem = Cp932Problem::kMalformedInput;
    } else if (u != 0 && decode(expected) != unit) {
      // Reached when the form decodes to something else. The question mark itself decodes back and
      // does not come here, so a question mark means that there is no form, and anything else is a
      // best fit: U+00A5 gives 5C, which decodes to U+005C.
      problem = expected == "?" ? Cp932Problem::kNoForm : Cp932Problem::kBestFit;
    }
    ASSERT_STREQ(problem_name(r.result.problem), problem_name(problem)) << std::hex << u;
    if (surrogate) continue;
    const Converted from_utf8 = utf8_to_sjis_counted(to_utf8(unit), 2, OnProblem::kReplace);
    ASSERT_EQ(from_utf8.output, r.output) << std::hex << u;
    ASSERT_STREQ(problem_name(from_utf8.result.problem), problem_name(problem)) << std::hex << u;
  }
  // The first and the last code point above U+FFFF and one between. Each is 2 units or 4 bytes of
  // input and gives two question marks.
  for (char32_t c : {0x10000u, 0x1F600u, 0x10FFFFu}) {
    WCHAR pair[2];
    qz::utf16_encode(c, pair);
    const wstring text(pair, 2);
    expect_result(utf16_to_sjis_counted(text, 2, OnProblem::kReplace).result, 2, 2, Cp932Problem::kNoForm, 0);
    expect_result(utf8_to_sjis_counted(to_utf8(text), 2, OnProblem::kReplace).result, 4, 2, Cp932Problem::kNoForm, 0);
  }
}

// Long mixed texts give what the block conversions give, and stop with kStop
// at the first character that the conversion of that character alone reports.
TEST_P(Cp932Counted, LongTextsAgreeWithTheBlockConversions) {
  Random r;
  for (size_t size : {15u, 16u, 17u, 31u, 33u, 100u, 4097u, 20000u}) {
    for (int round = 0; round < 4; ++round) {
      const std::string text = mixed_text(r, size);
      std::vector<WCHAR> block(size + 1);
      // The conversion is an argument of the constructor and so has filled block before the
      // constructor copies from it.
      const wstring expected(block.data(), qz::sjis_decode(text.data(), text.size(), block.data()));
      const Converted wide = sjis_to_utf16_counted(text, expected.size(), OnProblem::kReplace);
      ASSERT_EQ(hex_units(bytes_units(wide.output)), hex_units(expected)) << "size " << size;
      // Three bytes for each input byte is the upper limit, reached by half-width katakana.
      const Converted narrow = sjis_to_utf8_counted(text, 3 * size, OnProblem::kReplace);
      ASSERT_EQ(narrow.output, to_utf8(expected)) << "size " << size;
      // The first problem, found character by character.
      size_t first_problem = text.size();
      for (size_t i = 0; i < text.size();) {
        // No test for NUL is needed as in decode_by_characters, because mixed_text does not
        // produce one.
        const size_t n = qz::is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        // Each character is converted in a call of its own, which cannot take a block path, so the
        // position found does not depend on the loops under test.
        if (sjis_to_utf16_counted(text.substr(i, n), 1, OnProblem::kReplace).result.problem != Cp932Problem::kNone) {
          first_problem = i;
          break;
        }
        i += n;
      }
      const Converted stopped = sjis_to_utf16_counted(text, expected.size(), OnProblem::kStop);
      // Without any problem first_problem is still the text size, and a conversion that does not
      // stop reads just that much.
      EXPECT_EQ(stopped.result.read, first_problem) << "size " << size;

      std::vector<char> encoded(2 * expected.size() + 1);
      const std::string expected_sjis(encoded.data(), qz::sjis_encode(expected.data(), expected.size(), encoded.data()));
      const Converted back = utf16_to_sjis_counted(expected, expected_sjis.size(), OnProblem::kReplace);
      ASSERT_EQ(hex_bytes(back.output), hex_bytes(expected_sjis)) << "size " << size;
      const Converted back8 = utf8_to_sjis_counted(to_utf8(expected), expected_sjis.size(), OnProblem::kReplace);
      ASSERT_EQ(hex_bytes(back8.output), hex_bytes(expected_sjis)) << "size " << size;
    }
  }
}

// Every character in one long text, so that each goes through the block paths
// with others around it: the text converts as its characters do one by one,
// and stopping at each problem and going on after it finds exactly the
// characters that convert with a problem on their own.
// `run(at, count, on_problem, at_end)` converts text[at, at + count).
template <class Run>
std::vector<size_t> stops_of(const Run& run, size_t length) {
  std::vector<size_t> stops;
  for (size_t at = 0; at < length;) {
    // Each call gets the rest of the text, so the positions in the result count from at and have
    // to be shifted before they are stored.
    const Cp932Result r = run(at, length - at, OnProblem::kStop, true);
    if (r.problem == Cp932Problem::kNone) break;
    // With kStop nothing of the problem character is read, so both positions must be the same.
    EXPECT_EQ(r.problem_at, r.read);
    stops.push_back(at + r.read);
    // Go on after the character that stopped it: its length is the shortest
    // piece that a conversion with more input to come takes whole.
    size_t step = 1;
    for (; step <= 4 && at + r.read + step <= length; ++step) {
      // With more input to come, an unfinished character is not read: for 85 40, one byte reads 0
      // and two bytes read 2, so the step is 2. Four is the length of the longest UTF-8 sequence.
      if (run(at + r.read, step, OnProblem::kReplace, false).read == step) break;
    }
    // When the last character is cut off, no piece is taken whole, step ends one past the rest,
    // and the outer loop ends.
    at += r.read + step;
  }
  return stops;
}

// A runner for stops_of over one of the conversions, with output room for all.
template <class In, class Out>
auto runner(Cp932Result (*convert)(const Kernels&, const In*, size_t, Out*, size_t, OnProblem, bool) noexcept,
            const In* text, std::vector<Out>* out) {
  // The pointers are captured by value, so text and the output vector must outlive the runner. The
  // calls overwrite the same output, which is not compared here, only the positions are.
  return [=](size_t at, size_t count, OnProblem on, bool at_end) {
    return convert(*g_kernels, text + at, count, out->data(), out->size(), on, at_end);
  };
}

TEST_P(Cp932Counted, EveryCharacterInALongTextTakesTheBlockPaths) {
  // Decoding: every single byte that is no lead byte, and every lead byte with
  // every second byte but NUL, each after a few letters.
  std::string sjis;
  wstring expected;
  std::vector<size_t> expected_stops;
  // The two letters put ASCII between the characters and shift them against the blocks. The stop
  // is recorded after the letters and before the character, where kStop has to halt.
  const auto add = [&](const std::string& character) {
    sjis += "ab";
    expected += units({'a', 'b'});
    const Converted one = sjis_to_utf16_counted(character, 2, OnProblem::kReplace);
    if (one.result.problem != Cp932Problem::kNone) expected_stops.push_back(sjis.size());
    sjis += character;
    expected += bytes_units(one.output);
  };
  for (int b = 0; b < 256; ++b) {
    // Lead bytes are left out because the letter a of the next entry would become their second
    // byte.
    if (!qz::is_lead_byte(static_cast<unsigned char>(b))) add(bytes({b}));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!qz::is_lead_byte(static_cast<unsigned char>(lead))) continue;
    // The second byte starts at 1, since a NUL would leave the lead byte alone. That case is added
    // once after the loop and gives two units.
    for (int second = 1; second < 256; ++second) add(bytes({lead, second}));
  }
  add(bytes({0x82, 0}));  // a lead byte before NUL
  const Converted wide = sjis_to_utf16_counted(sjis, expected.size(), OnProblem::kReplace);
  ASSERT_EQ(wide.result.read, sjis.size());
  // Compared as a bool, because a failed equality check would print both texts, each many
  // thousands of units long.
  ASSERT_TRUE(bytes_units(wide.output) == expected);
  const Converted narrow = sjis_to_utf8_counted(sjis, 3 * expected.size(), OnProblem::kReplace);
  ASSERT_EQ(narrow.output, to_utf8(expected));
  // One output buffer of each kind, large enough for the whole text, serves all the calls that
  // stops_of makes, so kNoRoom cannot be mistaken for a stop.
  std::vector<WCHAR> wide_out(expected.size());
  std::vector<char> narrow_out(3 * expected.size());
  EXPECT_TRUE(stops_of(runner(qz::cp932_kernels::convert_sjis_to_utf16, sjis.data(), &wide_out), sjis.size()) == expected_stops);
  EXPECT_TRUE(stops_of(runner(qz::cp932_kernels::convert_sjis_to_utf8, sjis.data(), &narrow_out), sjis.size()) == expected_stops);

  // Encoding: every unit but the surrogates, each after two letters, then
  // surrogates in pairs and alone; the same text in UTF-8.
  wstring wide_text;
  std::string utf8_text, sjis_expected;
  std::vector<size_t> wide_stops, utf8_stops;
  // Builds the UTF-16 text, its UTF-8 form and the expected bytes side by side. The stops are kept
  // in both lists, because the same character lies at a different offset in each encoding.
  const auto add_unit = [&](const wstring& character) {
    wide_text += units({'x', 'y'});
    utf8_text += "xy";
    sjis_expected += "xy";
    const Converted one = utf16_to_sjis_counted(character, 2, OnProblem::kReplace);
    if (one.result.problem != Cp932Problem::kNone) {
      wide_stops.push_back(wide_text.size());
      utf8_stops.push_back(utf8_text.size());
    }
    wide_text += character;
    utf8_text += to_utf8(character);
    sjis_expected += one.output;
  };
  for (unsigned u = 0; u < 0x10000; ++u) {
    // Surrogates are skipped here and added at the end, so that the UTF-8 text can be cut off
    // before the lone ones.
    if (u < 0xD800 || u > 0xDFFF) add_unit(wstring(1, static_cast<WCHAR>(u)));
  }
  add_unit(units({0xD83D, 0xDE00}));
  // Taken after the pair and before the lone surrogates: up to this point both texts hold the same
  // characters, and the stop list copied below belongs to that part.
  const size_t utf8_end = utf8_text.size();
  const std::vector<size_t> utf8_only_stops = utf8_stops;
  add_unit(units({0xD800}));
  add_unit(units({0xDC00}));
  const Converted from_wide = utf16_to_sjis_counted(wide_text, sjis_expected.size(), OnProblem::kReplace);
  ASSERT_EQ(from_wide.result.read, wide_text.size());
  ASSERT_TRUE(from_wide.output == sjis_expected);
  std::vector<char> sjis_out(sjis_expected.size());
  EXPECT_TRUE(stops_of(runner(qz::cp932_kernels::convert_utf16_to_sjis, wide_text.data(), &sjis_out), wide_text.size()) ==
              wide_stops);
  // UTF-8 cannot hold the lone surrogates: its text ends before them.
  utf8_text.resize(utf8_end);
  const Converted from_utf8 = utf8_to_sjis_counted(utf8_text, sjis_expected.size(), OnProblem::kReplace);
  // Reading the whole input has to be checked separately, because the comparison below takes its
  // length from the output and would accept one that ended early.
  ASSERT_EQ(from_utf8.result.read, utf8_text.size());
  ASSERT_TRUE(from_utf8.output == sjis_expected.substr(0, from_utf8.output.size()));
  EXPECT_TRUE(stops_of(runner(qz::cp932_kernels::convert_utf8_to_sjis, utf8_text.data(), &sjis_out), utf8_text.size()) ==
              utf8_only_stops);
}

// The ASCII prefix loop of the terminated decoding: whole blocks only, up to
// the first block with a byte above 0x7F, within the room.
TEST_P(Cp932Counted, WidensWholeBlocksOfAsciiOnly) {
  for (size_t length = 0; length <= 100; ++length) {
    // stray equal to length means that the text holds no byte above 0x7F.
    for (size_t stray = 0; stray <= length; ++stray) {
      std::string text(length, 'q');
      if (stray < length) text[stray] = static_cast<char>(0x82);
      // The exact room, half of it and a few units more: the shorter of text and room has to limit
      // the loop.
      for (size_t capacity : {length, length / 2, length + 7}) {
        // One unit beyond the capacity, so that out[n] exists and can be checked even when the
        // room is filled.
        std::vector<WCHAR> out(capacity + 1, WCHAR(0x5A));
        const size_t n = g_kernels->widen_ascii(reinterpret_cast<const unsigned char*>(text.data()), length,
                                                out.data(), capacity);
        ASSERT_LE(n, std::min(length, capacity));
        ASSERT_LE(n, stray);
        // No further whole block of ASCII fits.
        const size_t ascii_end = std::min(stray, std::min(length, capacity));
        // The loop may leave less than one block, at most 31 characters for the widest step. With
        // length and capacity 100 and the stray byte at 70, n has to lie between 39 and 70.
        ASSERT_LT(ascii_end - n, 32u) << length << " " << stray << " " << capacity;
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(out[k], WCHAR('q'));
        ASSERT_EQ(out[n], WCHAR(0x5A)) << "nothing written after the blocks";
      }
    }
  }
}

// The block paths at every offset and length around the block size, with a
// problem or a character too many at every place.
TEST_P(Cp932Counted, BlockEdgesAtEveryOffsetAndLength) {
  Random r;
  for (size_t length = 1; length <= 70; ++length) {
    for (int round = 0; round < 6; ++round) {
      // Mostly kana and letters, sometimes a replaced byte.
      std::string sjis;
      while (sjis.size() < length) {
        const unsigned kind = r.next(12);
        // Of twelve draws five give kana, five a letter, one an undefined pair and one the byte
        // 0x80, so most blocks have no problem and some have one at a varying place.
        sjis += kind < 5 ? bytes({0x82, 0xA0 + static_cast<int>(r.next(0x50))})
                : kind < 10 ? std::string(1, static_cast<char>('a' + r.next(26)))
                : kind < 11 ? bytes({0x85, 0x40})
                            : bytes({0x80});
      }
      // A pair at the end can be cut here, which leaves a lone lead byte as the last character.
      sjis.resize(length);
      const wstring expected = decode_by_characters(sjis);
      for (size_t offset = 0; offset < 4; ++offset) {
        const std::string shifted = std::string(offset, 'z') + sjis;
        const wstring shifted_expected = wstring(offset, WCHAR('z')) + expected;
        const Converted wide = sjis_to_utf16_counted(shifted, shifted_expected.size(), OnProblem::kReplace);
        ASSERT_EQ(hex_units(bytes_units(wide.output)), hex_units(shifted_expected)) << length << " " << offset;
        const std::string utf8 = to_utf8(shifted_expected);
        ASSERT_EQ(sjis_to_utf8_counted(shifted, utf8.size(), OnProblem::kReplace).output, utf8);
        // One unit or byte short: a whole character less, never a split one.
        const Converted short16 = sjis_to_utf16_counted(shifted, shifted_expected.size() - 1, OnProblem::kReplace);
        // Each character gives one unit, so a room that is one unit short loses exactly the last
        // character.
        ASSERT_EQ(short16.result.written, shifted_expected.size() - 1);
        const Converted short8 = sjis_to_utf8_counted(shifted, utf8.size() - 1, OnProblem::kReplace);
        // One byte less drops the last character as a whole, even if it takes three bytes, so the
        // other two places stay unused.
        ASSERT_EQ(short8.output, to_utf8(shifted_expected.substr(0, shifted_expected.size() - 1)));

        std::string sjis_back;
        for (WCHAR u : shifted_expected) {
          char form[2];
          sjis_back.append(form, qz::sjis_encode(&u, 1, form));
        }
        ASSERT_EQ(utf16_to_sjis_counted(shifted_expected, sjis_back.size(), OnProblem::kReplace).output, sjis_back);
        ASSERT_EQ(utf8_to_sjis_counted(utf8, sjis_back.size(), OnProblem::kReplace).output, sjis_back);
        const Converted short_back = utf8_to_sjis_counted(utf8, sjis_back.size() - 1, OnProblem::kReplace);
        ASSERT_EQ(short_back.output, sjis_back.substr(0, short_back.output.size()));
        // The last character has one or two bytes and is left out as a whole, so the output is at
        // most two bytes shorter than the full text.
        ASSERT_GE(short_back.output.size() + 2, sjis_back.size());
      }
    }
  }
}

// ---- texts at the very end of a readable page ----

// Two pages, the second neither readable nor writable, so that any read past
// the end of what is placed at the end of the first one faults.
class PageEnd {
 public:
  PageEnd() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // VirtualProtect fails without a place for the previous protection, though the value is not
    // used.
    DWORD old;
    if (base_) VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Anonymous private memory from mmap starts on a page boundary, which the protection of the
    // second page needs.
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base_) mprotect(base_ + page_, page_, PROT_NONE);
#endif
  }
  ~PageEnd() {
#ifdef _WIN32
    // MEM_RELEASE requires the size 0 and the address that VirtualAlloc returned; it gives back
    // the whole reservation.
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, 2 * page_);
#endif
  }
  // A copy would release the same pages a second time.
  PageEnd(const PageEnd&) = delete;
  PageEnd& operator=(const PageEnd&) = delete;
  bool ok() const { return base_ != nullptr; }

  // Copies `count` units so that they end where the readable page ends.
  template <class C>
  const C* place(const C* units, size_t count) {
    // count units must fit in one page. The page size is a multiple of sizeof(C), so the address
    // is aligned for C.
    C* at = reinterpret_cast<C*>(base_ + page_) - count;
    // Each call writes over the end of the same page, so a pointer from an earlier call no longer
    // shows its text.
    std::memcpy(at, units, count * sizeof(C));
    return at;
  }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// Lets a plain test loop over the paths itself. Those that the processor cannot run are left out,
// as the fixture does by skipping.
std::vector<const Kernels*> supported_kernels() {
  std::vector<const Kernels*> all;
  for (Path path : {Path::kPortable, Path::kSse2, Path::kAvx2}) {
    if (qz::cp932_kernels::path_supported(path)) all.push_back(&qz::cp932_kernels::kernels_for(path));
  }
  return all;
}

// Every length up to a few blocks, so that the end of the text meets every
// alignment, through the exports (terminator last on the page) and the
// length-based conversions (last character last on the page).
TEST(Cp932PageEnd, NothingAfterTheTextIsRead) {
  PageEnd page;
  ASSERT_TRUE(page.ok());
  Random r;
  for (size_t size = 0; size <= 80; ++size) {
    for (int kind = 0; kind < 3; ++kind) {
      // Kind 0 is plain ASCII, kind 1 a mixed text, kind 2 a mixed text whose last byte is a lead
      // byte, which tempts the decoder to read one byte more.
      std::string narrow = kind == 0 ? std::string(size, 'a') : mixed_text(r, size);
      if (kind == 2 && size > 0) narrow[size - 1] = static_cast<char>(0x82);  // a lead byte last
      SCOPED_TRACE("kind " + std::to_string(kind) + ", size " + std::to_string(size));
      const wstring expected = decode_by_characters(narrow);
      // The count includes the terminator, which becomes the last readable byte. The export must
      // not read past it to find the end.
      const char* text = page.place(narrow.c_str(), narrow.size() + 1);
      std::vector<WCHAR> wide(expected.size() + 1);
      EXPECT_EQ(QZ_SJIS2UNICODE(text, wide.data(), static_cast<int>(wide.size())),
                size == 0 ? -1 : static_cast<int>(wide.size()));
      EXPECT_EQ(hex_units(wstring(wide.data(), expected.size())), hex_units(expected));
      // The terminator is left out, so the last byte of the text touches the unreadable page. The
      // terminated text was at the same place and is overwritten, so its checks come first.
      const char* counted = page.place(narrow.data(), narrow.size());
      EXPECT_EQ(qz::sjis_decode(counted, narrow.size(), wide.data()), expected.size());
      // Three bytes of UTF-8 for each input byte, and one more so that the vector is not empty for
      // size 0.
      std::vector<char> utf8(3 * narrow.size() + 1);
      for (const Kernels* kernels : supported_kernels()) {
        EXPECT_EQ(qz::cp932_kernels::convert_sjis_to_utf16(*kernels, counted, narrow.size(), wide.data(), wide.size(),
                                                           OnProblem::kReplace, true).read,
                  narrow.size());
        EXPECT_EQ(qz::cp932_kernels::convert_sjis_to_utf8(*kernels, counted, narrow.size(), utf8.data(), utf8.size(),
                                                          OnProblem::kReplace, true).read,
                  narrow.size());
      }

      std::string expected_narrow;
      for (WCHAR u : expected) {
        char form[2];
        expected_narrow.append(form, qz::sjis_encode(&u, 1, form));
      }
      const WCHAR* units_text = page.place(expected.c_str(), expected.size() + 1);
      std::vector<char> back(expected_narrow.size() + 1);
      EXPECT_EQ(QZ_UNICODE2SJIS(units_text, back.data(), static_cast<int>(back.size())),
                expected.empty() ? -1 : static_cast<int>(back.size()));
      EXPECT_EQ(std::string(back.data(), expected_narrow.size()), expected_narrow);
      const std::string utf8_text = to_utf8(expected);
      for (const Kernels* kernels : supported_kernels()) {
        // Placed anew for each path, because the UTF-8 text placed further down in the previous
        // round has overwritten the end of the page.
        const WCHAR* counted_units = page.place(expected.data(), expected.size());
        EXPECT_EQ(qz::cp932_kernels::convert_utf16_to_sjis(*kernels, counted_units, expected.size(), back.data(),
                                                           back.size(), OnProblem::kReplace, true).read,
                  expected.size());
        const char* counted_utf8 = page.place(utf8_text.data(), utf8_text.size());
        // back was sized for the terminated form, so the counted conversions have one byte to
        // spare and can read their input to the end.
        EXPECT_EQ(qz::cp932_kernels::convert_utf8_to_sjis(*kernels, counted_utf8, utf8_text.size(), back.data(),
                                                          back.size(), OnProblem::kReplace, true).read,
                  utf8_text.size());
      }
    }
  }
}

}  // namespace
