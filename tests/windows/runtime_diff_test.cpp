// The runtime's number readers, printers and formatter against the real msvcrt
// functions and user32's wsprintf, over tables of inputs: white space, signs,
// boundaries, stray characters and buffers that are too small. At the end, the
// numbers family's hexadecimal, point, rectangle and amount exports against the
// same exports built from the real functions.
//
// Every input must give the same result, or a difference named below:
//  1. Overflow in the signed decimal readers. The runtime clamps to the type's
//     limits, as the documentation of the Windows runtime states for atoi,
//     _wtoi, _atoi64 and _wtoi64. The msvcrt found here is not consistent:
//     under Wine atoi and _wtoi64 wrap (modulo 2^32 / 2^64) while _wtoi and
//     _atoi64 clamp. Out-of-range input is accepted when msvcrt clamps or wraps.
//  2. Non-ASCII white space and digits in the wide readers. The runtime takes
//     only ASCII white space and the digits 0-9 in both widths, so that narrow
//     and wide texts read alike; msvcrt's wide readers also skip U+00A0, U+3000
//     and other Unicode spaces and accept other decimal digits (full-width,
//     Arabic-Indic). Such input is accepted when msvcrt reads the text as the
//     runtime reads it with those characters folded to ASCII.
//  3. wsprintf stops at 1,023 characters; the formatter is bounded by its
//     destination only.
//  4. wsprintf has no 'll' length (only I64); the formatter takes %lld / %llu
//     as 64-bit values too. Not compared.
//  5. _strtoui64 / _wcstoui64 on a negative number beyond 64 bits: Wine's msvcrt
//     negates the clamped maximum (giving 1); the runtime gives UINT64_MAX, the
//     documented overflow result.
//  6. strtol / wcstol with a base other than 0 or 2 to 36: Wine's msvcrt leaves
//     the end pointer unset; the runtime sets it to the start of the text.
//  7. _ui64toa_s / _ui64tow_s with a buffer that is too small: Wine's msvcrt
//     leaves the buffer as it was; the runtime leaves the empty text, as every
//     other printer here does.
//  8. A width or flag on a directive the formatter does not know (%5y, %3%):
//     wsprintf writes blanks for the width and then the letter as text, except
//     with '-'; the formatter writes the letter alone. Not compared; no caller
//     uses such directives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "qzutil.h"
#include "runtime/format.h"
#include "runtime/numbers.h"
#include "test_support.h"

namespace {

// Because this handler returns, a printer given a short buffer goes on to return its error code,
// which the tests then examine, instead of ending the process.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

// The _s printers report a buffer that is too small to the invalid-parameter
// handler; here it only returns.
class QuietHandler : public ::testing::Environment {
 public:
  void SetUp() override { _set_invalid_parameter_handler(ignore_invalid_parameter); }
};
// The initializer registers the environment before the tests are run, and googletest takes
// ownership of the object. The variable exists only to give that call a place at namespace scope.
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietHandler);

// Going through unsigned char keeps a byte such as 0x82 as U+0082; a signed char would be extended
// to U+FF82. No code page is involved, so one input byte is one output unit.
std::wstring widen(const std::string& text) {
  std::wstring out;
  for (unsigned char c : text) out += static_cast<wchar_t>(c);
  return out;
}

// Everything outside printable ASCII is written as its hexadecimal value, so byte 0x82 appears as
// <0082> and control characters cannot disturb the log.
std::string show(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}
std::string show(const std::string& text) { return show(widen(text)); }

// ---- Decimal readers ------------------------------------------------------

const char* const kBlanks[] = {"", " ", "\t", "\n\v\f\r ", "   "};
// A reader may take one sign at most. With "+-", "--" or "- " the digits must not be reached, so
// the number is 0 whatever the body holds.
const char* const kSigns[] = {"", "+", "-", "+-", "--", "- ", "-+"};
// The values sit on and around 2^31, 2^32, 2^63 and 2^64, where clamping and wrapping part ways.
// The last body has many digits but the value 12, which catches a reader that judges overflow by
// counting digits.
const char* const kBodies[] = {
    "",
    "0",
    "7",
    "123",
    "007",
    "2147483647",
    "2147483648",
    "2147483649",
    "4294967295",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999999",
    "000000000000000000000000000012",
};
// What follows the number must end it without changing it. After an empty body a tail can itself
// be the number: no sign, no body and " 1" read as 1.
const char* const kTails[] = {"", "x", " 1", "abc", ",5", ".5", "-1", "+1", "\x82\x4f"};

// The full product of the four tables, 5 * 7 * 17 * 9 = 5355 texts, so each new table entry
// multiplies the number of comparisons.
std::vector<std::string> decimal_inputs() {
  std::vector<std::string> inputs;
  for (const char* blank : kBlanks)
    for (const char* sign : kSigns)
      for (const char* body : kBodies)
        for (const char* tail : kTails) inputs.push_back(std::string(blank) + sign + body + tail);
  return inputs;
}

// The digits after the white space and sign, taken modulo 2^64, and whether the
// magnitude fits in `limit`.
struct Digits {
  bool negative = false;
  uint64_t wrapped = 0;
  // Stays set once a digit has passed UINT64_MAX, even though value may wrap round to a small
  // number afterwards.
  bool beyond_64 = false;
  uint64_t value = 0;  // exact when !beyond_64
};

// A small independent reader, used only to decide whether a mismatch is one of the named
// differences. It skips ASCII white space, takes one optional sign and then digits, and keeps the
// magnitude apart from the sign.
template <class C>
Digits reference_digits(const C* p) {
  Digits d;
  while (*p == C(' ') || (*p >= C('\t') && *p <= C('\r'))) ++p;
  if (*p == C('-') || *p == C('+')) d.negative = *p++ == C('-');
  for (; *p >= C('0') && *p <= C('9'); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - C('0'));
    // Tests before multiplying, as the product itself would wrap. With value 1844674407370955161 a
    // digit 5 still fits, since (UINT64_MAX - 5) / 10 is that same number; for a digit 6 the
    // quotient is one lower and the flag is set.
    if (d.value > (UINT64_MAX - digit) / 10) d.beyond_64 = true;
    d.value = d.value * 10 + digit;
    d.wrapped = d.value;
  }
  return d;
}

// Named difference 1: msvcrt wraps where the runtime clamps.
template <class C, class T>
bool wraps_instead_of_clamping(const C* text, T theirs, T ours, int bits) {
  const Digits d = reference_digits(text);
  // The negative side reaches one further than the positive: for 32 bits the limit is 2147483648
  // after a minus sign and 2147483647 without one.
  const uint64_t magnitude_limit = (uint64_t{1} << (bits - 1)) - (d.negative ? 0 : 1);
  const bool out_of_range = d.beyond_64 || d.value > magnitude_limit;
  // Input within range gets no allowance, so a mismatch on it is reported by the caller as a
  // failure.
  if (!out_of_range || theirs == ours) return false;
  // Negation modulo 2^64 gives the two's complement pattern that a wrapping reader would end with.
  const uint64_t wrapped = d.negative ? 0 - d.wrapped : d.wrapped;
  // A shift by 64 is undefined for a 64-bit value, so that width has its own mask. For 32 bits the
  // mask drops the sign extension of theirs: "2147483648" leaves 0x80000000 on both sides, and
  // "4294967296" leaves 0.
  const uint64_t mask = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  return (static_cast<uint64_t>(theirs) & mask) == (wrapped & mask);
}

// Counts for the summary line: how many results were compared and how many mismatches were
// accepted as a named difference.
struct Tally {
  int compared = 0;
  int named = 0;
};

// Runs both readers over every decimal input. Equal results pass, a mismatch passes only if msvcrt
// holds exactly the wrapped value, and the rest fail with the input shown. The two callables must
// return the same type, because wraps_instead_of_clamping deduces a single T from both results.
template <class Read, class Theirs>
void compare_signed_reader(const char* name, int bits, Read ours_of, Theirs theirs_of) {
  Tally tally;
  for (const std::string& input : decimal_inputs()) {
    const auto ours = ours_of(input.c_str());
    const auto theirs = theirs_of(input.c_str());
    ++tally.compared;
    if (ours == theirs) continue;
    if (wraps_instead_of_clamping(input.c_str(), theirs, ours, bits)) {
      ++tally.named;
      continue;
    }
    ADD_FAILURE() << name << "(\"" << show(input) << "\"): msvcrt " << theirs << ", runtime " << ours;
  }
  std::printf("%s: %d inputs, %d named differences (overflow)\n", name, tally.compared, tally.named);
}

// The same comparison for the wide readers. Each input is widened byte by byte, so both widths see
// the same sequence of values, including those of 0x80 and above.
template <class Read, class Theirs>
void compare_signed_reader_wide(const char* name, int bits, Read ours_of, Theirs theirs_of) {
  Tally tally;
  for (const std::string& narrow : decimal_inputs()) {
    const std::wstring input = widen(narrow);
    const auto ours = ours_of(input.c_str());
    const auto theirs = theirs_of(input.c_str());
    ++tally.compared;
    if (ours == theirs) continue;
    if (wraps_instead_of_clamping(input.c_str(), theirs, ours, bits)) {
      ++tally.named;
      continue;
    }
    ADD_FAILURE() << name << "(\"" << show(input) << "\"): msvcrt " << theirs << ", runtime " << ours;
  }
  std::printf("%s: %d inputs, %d named differences (overflow)\n", name, tally.compared, tally.named);
}

// The cast on the msvcrt side gives both results the fixed-width type of the runtime's reader; the
// three tests after this one do the same.
TEST(DecimalReaders, AtoiNarrow) {
  compare_signed_reader("atoi", 32, [](const char* t) { return qz::read_int32<char>(t); },
                        [](const char* t) { return static_cast<int32_t>(atoi(t)); });
}

TEST(DecimalReaders, AtoiWide) {
  compare_signed_reader_wide("_wtoi", 32, [](const wchar_t* t) { return qz::read_int32<WCHAR>(t); },
                             [](const wchar_t* t) { return static_cast<int32_t>(_wtoi(t)); });
}

TEST(DecimalReaders, Atoi64Narrow) {
  compare_signed_reader("_atoi64", 64, [](const char* t) { return qz::read_int64<char>(t); },
                        [](const char* t) { return static_cast<int64_t>(_atoi64(t)); });
}

TEST(DecimalReaders, Atoi64Wide) {
  compare_signed_reader_wide("_wtoi64", 64, [](const wchar_t* t) { return qz::read_int64<WCHAR>(t); },
                             [](const wchar_t* t) { return static_cast<int64_t>(_wtoi64(t)); });
}

// Named difference 5: a negative number beyond 64 bits.
template <class C>
bool negates_the_maximum(const C* text, uint64_t theirs) {
  // Clamping gives UINT64_MAX, and negating that modulo 2^64 gives 1. "-18446744073709551616" is
  // such a case, while "-18446744073709551615" still fits in 64 bits and is not excused here.
  const Digits d = reference_digits(text);
  return d.negative && d.beyond_64 && theirs == 1;
}

TEST(DecimalReaders, StrToUI64) {
  Tally tally;
  for (const std::string& input : decimal_inputs()) {
    // The msvcrt functions are given somewhere to store the end of the number, but this test
    // compares values only.
    char* end = nullptr;
    const uint64_t ours = qz::read_uint64<char>(input.c_str());
    const uint64_t theirs = _strtoui64(input.c_str(), &end, 10);
    const std::wstring wide = widen(input);
    wchar_t* wide_end = nullptr;
    const uint64_t wide_ours = qz::read_uint64<WCHAR>(wide.c_str());
    const uint64_t wide_theirs = _wcstoui64(wide.c_str(), &wide_end, 10);
    tally.compared += 2;
    // The allowance applies only to results that differ; every other pair goes through EXPECT_EQ,
    // so the two widths are judged separately.
    if (ours != theirs && negates_the_maximum(input.c_str(), theirs)) {
      ++tally.named;
    } else {
      EXPECT_EQ(ours, theirs) << "_strtoui64(\"" << show(input) << "\")";
    }
    if (wide_ours != wide_theirs && negates_the_maximum(wide.c_str(), wide_theirs)) {
      ++tally.named;
    } else {
      EXPECT_EQ(wide_ours, wide_theirs) << "_wcstoui64(\"" << show(wide) << "\")";
    }
  }
  std::printf("_strtoui64/_wcstoui64: %d inputs, %d named differences (negative overflow)\n", tally.compared,
              tally.named);
}

// Named difference 2: the text with non-ASCII spaces (and digits, when
// `digits`) folded to ASCII.
std::wstring fold_to_ascii(const std::wstring& text, bool digits) {
  // With digits false only the spaces are replaced and the other digits stay, which models a
  // reader that skips Unicode spaces but stops at a digit outside ASCII. Each digit keeps its
  // value through its distance from its block's zero: U+FF12 - U+FF10 = 2 gives '2'.
  std::wstring out;
  for (wchar_t c : text) {
    if (c == 0x00A0 || c == 0x3000 || c == 0x2003 || c == 0x1680 || c == 0x2028 || c == 0x205F) {
      out += L' ';
    } else if (!digits) {
      out += c;
    } else if (c >= 0xFF10 && c <= 0xFF19) {
      out += static_cast<wchar_t>(L'0' + (c - 0xFF10));
    } else if (c >= 0x0660 && c <= 0x0669) {
      out += static_cast<wchar_t>(L'0' + (c - 0x0660));
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      out += static_cast<wchar_t>(L'0' + (c - 0x06F0));
    } else {
      out += c;
    }
  }
  return out;
}

TEST(DecimalReaders, WideNonAsciiSpacesAndDigits) {
  // The spaces and digits used here must be ones that fold_to_ascii knows, or an accepted
  // difference would be reported as a failure. U+FF41 is a letter and stays unfolded.
  const wchar_t* const spaces[] = {L"", L"\u00A0", L"\u3000", L"\u2003", L" \u3000"};
  const wchar_t* const numbers[] = {L"12", L"-12", L"\uFF11\uFF12", L"1\uFF12", L"\u0661\u0662", L"+\uFF19",
                                    L"\u06F1", L"\uFF41"};
  int named = 0;
  int compared = 0;
  for (const wchar_t* space : spaces) {
    for (const wchar_t* number : numbers) {
      const std::wstring input = std::wstring(space) + number;
      // Both foldings are needed to cover two ways of reading. U+3000 followed by "1" and U+FF12
      // gives 12 when all of it is folded, but 1 when only the space is.
      const std::wstring folded = fold_to_ascii(input, true);
      const std::wstring spaces_folded = fold_to_ascii(input, false);
      struct Pair {
        const char* name;
        int64_t ours, theirs, ours_folded, ours_spaces_folded;
      };
      wchar_t* end = nullptr;
      // One row for each function: the runtime's result, msvcrt's, and the runtime's on the two
      // folded texts. The unsigned reader's results are cast to int64_t to fit the row; equal
      // values stay equal, so the comparison loses nothing.
      const Pair pairs[] = {
          {"_wtoi", qz::read_int32<WCHAR>(input.c_str()), _wtoi(input.c_str()), qz::read_int32<WCHAR>(folded.c_str()),
           qz::read_int32<WCHAR>(spaces_folded.c_str())},
          {"_wtoi64", qz::read_int64<WCHAR>(input.c_str()), _wtoi64(input.c_str()),
           qz::read_int64<WCHAR>(folded.c_str()), qz::read_int64<WCHAR>(spaces_folded.c_str())},
          {"wcstol", qz::read_long<WCHAR>(input.c_str(), nullptr, 10), wcstol(input.c_str(), &end, 10),
           qz::read_long<WCHAR>(folded.c_str(), nullptr, 10), qz::read_long<WCHAR>(spaces_folded.c_str(), nullptr, 10)},
          {"_wcstoui64", static_cast<int64_t>(qz::read_uint64<WCHAR>(input.c_str())),
           static_cast<int64_t>(_wcstoui64(input.c_str(), &end, 10)),
           static_cast<int64_t>(qz::read_uint64<WCHAR>(folded.c_str())),
           static_cast<int64_t>(qz::read_uint64<WCHAR>(spaces_folded.c_str()))},
      };
      for (const Pair& p : pairs) {
        ++compared;
        if (p.ours == p.theirs) continue;
        // Input that folding leaves unchanged is plain as far as this rule goes and must match
        // exactly. Otherwise msvcrt's answer has to equal one of the two folded readings.
        if (input != folded && (p.theirs == p.ours_folded || p.theirs == p.ours_spaces_folded)) {
          ++named;
          continue;
        }
        ADD_FAILURE() << p.name << "(\"" << show(input) << "\"): msvcrt " << p.theirs << ", runtime " << p.ours;
      }
    }
  }
  std::printf("wide readers, non-ASCII input: %d compared, %d named differences\n", compared, named);
}

// ---- strtol / wcstol --------------------------------------------------------

TEST(RadixReaders, StrtolAndWcstol) {
  // Several bodies carry a prefix with no usable digit after it, such as "0x" and "0xg", where the
  // end pointer matters as much as the value. Others turn on the base: "08" stops early in base 8,
  // and "zz" has digits only in base 36.
  const char* const bodies[] = {"",         "0",        "0x",       "0X",        "0x0",  "ff",
                                "FF",       "0xff",     "0XfF",     "7fffffff",  "80000000",
                                "ffffffff", "100000000", "fffffffffffffffffffff", "g",  "0xg",
                                "1g",       "zz",       "Zz9",      "017",       "08",   "19",
                                "2147483647", "2147483648", "101",  "102",       "0x1A", "00x1"};
  const char* const heads[] = {"", " ", "\t\r\n", "-", "+", " -", "--", "- "};
  const char* const tails[] = {"", " ", "!", "\x82\x4f"};
  // Base 0 lets the text choose between octal, decimal and hexadecimal. The last three bases are
  // invalid.
  const int bases[] = {0, 2, 8, 10, 16, 36, 1, 37, -1};
  int compared = 0;
  int named = 0;
  for (const char* head : heads)
    for (const char* body : bodies)
      for (const char* tail : tails)
        for (int base : bases) {
          const std::string input = std::string(head) + body + tail;
          const bool bad_base = base < 0 || base == 1 || base > 36;
          // Starts as null so that a call which leaves the end pointer alone can be recognized
          // below.
          char* their_end = nullptr;
          const long theirs = strtol(input.c_str(), &their_end, base);
          const char* our_end = nullptr;
          const int32_t ours = qz::read_long<char>(input.c_str(), &our_end, base);
          EXPECT_EQ(ours, theirs) << "strtol(\"" << show(input) << "\", " << base << ")";
          // Only a pointer that is still null is excused. Should msvcrt set it for a bad base, the
          // positions are compared like any others.
          if (bad_base && their_end == nullptr) {
            ++named;  // named difference 6
            EXPECT_EQ(our_end, input.c_str());
          } else {
            // Offsets from the start are compared, so a failure prints two small numbers instead
            // of addresses.
            EXPECT_EQ(our_end - input.c_str(), their_end - input.c_str())
                << "strtol(\"" << show(input) << "\", " << base << ") end";
          }

          const std::wstring wide = widen(input);
          wchar_t* their_wide_end = nullptr;
          // A long has 32 bits on Windows, so the result compares directly with the runtime's
          // int32_t, and both clamp at the same limits.
          const long wide_theirs = wcstol(wide.c_str(), &their_wide_end, base);
          const WCHAR* our_wide_end = nullptr;
          const int32_t wide_ours = qz::read_long<WCHAR>(wide.c_str(), &our_wide_end, base);
          EXPECT_EQ(wide_ours, wide_theirs) << "wcstol(\"" << show(wide) << "\", " << base << ")";
          if (bad_base && their_wide_end == nullptr) {
            ++named;
            EXPECT_EQ(our_wide_end, wide.c_str());
          } else {
            EXPECT_EQ(our_wide_end - wide.c_str(), their_wide_end - wide.c_str())
                << "wcstol(\"" << show(wide) << "\", " << base << ") end";
          }
          compared += 2;
        }
  std::printf("strtol/wcstol: %d inputs, %d named differences (bad base)\n", compared, named);
}

// ---- Printers ------------------------------------------------------------

// The _s printers succeed (0) or fail with the empty text; the runtime returns
// the length or -1 with the empty text.
template <class C, class Theirs, class Ours>
void compare_printer(const char* name, Theirs theirs_print, Ours ours_print, int capacity,
                     bool may_leave_buffer = false) {
  // The longest text printed here is 64 binary digits and a terminator, and the largest capacity
  // tried is 66, so 80 units leave room behind the capacity to detect an overrun. Both buffers are
  // filled with one known value first.
  C theirs[80];
  C ours[80];
  for (C& c : theirs) c = C(0x5A);
  for (C& c : ours) c = C(0x5A);
  const int their_result = theirs_print(theirs, capacity);
  const int our_result = ours_print(ours, capacity);
  // The search is bounded by the array, so a printer that wrote no terminator yields 80 units here
  // instead of a read past the end.
  const std::basic_string<C> their_text(theirs, std::find(theirs, theirs + 80, C(0)));
  const std::basic_string<C> our_text(ours, std::find(ours, ours + 80, C(0)));
  // With no capacity there is no room even for the terminator, so the runtime must return -1 and
  // leave the first unit untouched.
  if (capacity < 1) {
    EXPECT_NE(their_result, 0) << name;
    EXPECT_EQ(our_result, -1) << name;
    EXPECT_EQ(ours[0], C(0x5A)) << name;
    return;
  }
  // Success must agree at each capacity: -10 needs 4 units, so at 4 the runtime returns 3, and at
  // 3 msvcrt reports an error while the runtime returns -1.
  if (their_result == 0) {
    EXPECT_EQ(our_result, static_cast<int>(their_text.size())) << name << " capacity " << capacity;
    EXPECT_EQ(our_text, their_text) << name << " capacity " << capacity;
  } else {
    EXPECT_EQ(our_result, -1) << name << " capacity " << capacity;
    // Named difference 7: the caller allows msvcrt's buffer to keep its fill value. The runtime's
    // own buffer gets no such allowance on the next line.
    if (!(may_leave_buffer && theirs[0] == C(0x5A))) EXPECT_EQ(theirs[0], C(0)) << name << " capacity " << capacity;
    EXPECT_EQ(ours[0], C(0)) << name << " capacity " << capacity;
  }
  // Holds after success and failure alike: nothing from the capacity onwards may change.
  for (int i = capacity; i < 80; ++i) ASSERT_EQ(ours[i], C(0x5A)) << name << ": written past the capacity";
}

// INT64_MIN has no positive counterpart in int64_t, so it shows whether the printer negates
// correctly. With its sign it takes 20 characters, and the capacities up to 22 lie on both sides
// of the 21 units it needs.
const int64_t kSignedValues[] = {0,         1,         -1,        9,        10,       -10,
                                 1234567,   -1234567,  INT32_MAX, INT32_MIN, 4294967295LL,
                                 INT64_MAX, INT64_MIN, INT64_MIN + 1};
// 35 and 1295 are the largest one-digit and two-digit numbers in base 36 ("z" and "zz"), and 36 is
// the first with two digits.
const uint64_t kUnsignedValues[] = {0, 1, 35, 36, 255, 1295, 65535, 4294967295u, 4294967296u, UINT64_MAX};

TEST(Printers, I64toaAndI64tow) {
  for (int64_t v : kSignedValues) {
    for (int capacity = 0; capacity <= 22; ++capacity) {
      compare_printer<char>(
          "_i64toa_s", [&](char* b, int c) { return static_cast<int>(_i64toa_s(v, b, c, 10)); },
          [&](char* b, int c) { return qz::print_int64<char>(v, b, c); }, capacity);
      compare_printer<wchar_t>(
          "_i64tow_s", [&](wchar_t* b, int c) { return static_cast<int>(_i64tow_s(v, b, c, 10)); },
          [&](wchar_t* b, int c) { return qz::print_int64<WCHAR>(v, b, c); }, capacity);
      // The int functions are compared only for values that an int holds, so the cast does not
      // change the number.
      if (v >= INT32_MIN && v <= INT32_MAX) {
        const int value = static_cast<int>(v);
        compare_printer<char>(
            "_itoa_s", [&](char* b, int c) { return static_cast<int>(_itoa_s(value, b, c, 10)); },
            [&](char* b, int c) { return qz::print_int64<char>(value, b, c); }, capacity);
        compare_printer<wchar_t>(
            "_itow_s", [&](wchar_t* b, int c) { return static_cast<int>(_itow_s(value, b, c, 10)); },
            [&](wchar_t* b, int c) { return qz::print_int64<WCHAR>(value, b, c); }, capacity);
      }
    }
  }
}

TEST(Printers, UI64toaAndUltoaInEveryRadix) {
  for (uint64_t v : kUnsignedValues) {
    for (int radix : {2, 8, 10, 16, 36}) {
      // UINT64_MAX in base 2 takes 64 digits and a terminator, so the loop passes through the
      // exact fit at 65 and one unit beyond.
      for (int capacity = 0; capacity <= 66; ++capacity) {
        compare_printer<char>(
            "_ui64toa_s", [&](char* b, int c) { return static_cast<int>(_ui64toa_s(v, b, c, radix)); },
            [&](char* b, int c) { return qz::print_uint64<char>(v, b, c, radix); }, capacity, true);
        compare_printer<wchar_t>(
            "_ui64tow_s", [&](wchar_t* b, int c) { return static_cast<int>(_ui64tow_s(v, b, c, radix)); },
            [&](wchar_t* b, int c) { return qz::print_uint64<WCHAR>(v, b, c, radix); }, capacity, true);
        // The flag for an untouched buffer is passed for the two 64-bit functions above but not
        // for these, so here msvcrt must leave the empty text on failure.
        if (v <= 4294967295u) {
          const unsigned long value = static_cast<unsigned long>(v);
          compare_printer<char>(
              "_ultoa_s", [&](char* b, int c) { return static_cast<int>(_ultoa_s(value, b, c, radix)); },
              [&](char* b, int c) { return qz::print_uint64<char>(value, b, c, radix); }, capacity);
          compare_printer<wchar_t>(
              "_ultow_s", [&](wchar_t* b, int c) { return static_cast<int>(_ultow_s(value, b, c, radix)); },
              [&](wchar_t* b, int c) { return qz::print_uint64<WCHAR>(value, b, c, radix); }, capacity);
        }
        if (v <= 65535) {
          // Base 36 of a 16-bit value, as the password texts print it.
          const int value = static_cast<int>(v);
          compare_printer<wchar_t>(
              "_itow_s", [&](wchar_t* b, int c) { return static_cast<int>(_itow_s(value, b, c, radix)); },
              [&](wchar_t* b, int c) { return qz::print_uint64<WCHAR>(static_cast<uint64_t>(value), b, c, radix); },
              capacity);
        }
      }
    }
  }
}

TEST(Printers, BadRadix) {
  for (int radix : {0, 1, 37, -5}) {
    // Both buffers begin with the same text, so the last comparison also checks what is left
    // behind after the error, not just the return values.
    char theirs[16] = "zzz";
    char ours[16] = "zzz";
    EXPECT_NE(_ui64toa_s(12, theirs, 16, radix), 0);
    EXPECT_EQ(qz::print_uint64<char>(12, ours, 16, radix), -1);
    EXPECT_STREQ(ours, theirs) << radix;
  }
}

// ---- wsprintf ------------------------------------------------------------

// Formats with wsprintf into a buffer of its limit and with the runtime, which
// must give the same text when its capacity fits, and -1 with the empty text
// when the capacity lacks one unit.
template <class C, class... Args>
void compare_format(const char* pattern, Args... args) {
  // Patterns are written once as narrow ASCII and widened to the character type under test.
  const std::basic_string<C> p = [&] {
    std::basic_string<C> out;
    for (const char* q = pattern; *q; ++q) out += static_cast<C>(static_cast<unsigned char>(*q));
    return out;
  }();
  // Larger than the 1,024 units that wsprintf can fill, as wsprintf is not told the buffer's size.
  C theirs[1100];
  int their_length;
  if constexpr (sizeof(C) == 1) {
    their_length = wsprintfA(theirs, p.c_str(), args...);
  } else {
    their_length = wsprintfW(theirs, p.c_str(), args...);
  }
  ASSERT_GE(their_length, 0) << pattern;
  const std::basic_string<C> expected(theirs, static_cast<size_t>(their_length));
  // Has 8 units beyond the text: one for the terminator and the rest as a margin that must keep
  // the fill value. For "%04d" and 7 the text is "0007", the capacity passed is 5, unit 4 must be
  // zero and unit 5 must be untouched.
  std::vector<C> ours(static_cast<size_t>(their_length) + 8, C(0x5A));
  EXPECT_EQ(qz::format<C>(ours.data(), static_cast<size_t>(their_length) + 1, p.c_str(), args...), their_length)
      << pattern << " (" << sizeof(C) << "-byte units)";
  EXPECT_EQ(show(std::basic_string<C>(ours.data(), static_cast<size_t>(their_length))), show(expected))
      << pattern << " (" << sizeof(C) << "-byte units)";
  EXPECT_EQ(ours[static_cast<size_t>(their_length)], C(0)) << pattern;
  EXPECT_EQ(ours[static_cast<size_t>(their_length) + 1], C(0x5A)) << pattern << ": written past the capacity";
  std::fill(ours.begin(), ours.end(), C(0x5A));
  // One unit less leaves no room for the terminator, so the call has to fail as a whole instead of
  // cutting the text. An empty text makes this capacity 0, where no unit may be written, hence the
  // length checks on the next two lines.
  EXPECT_EQ(qz::format<C>(ours.data(), static_cast<size_t>(their_length), p.c_str(), args...), -1) << pattern;
  if (their_length > 0) EXPECT_EQ(ours[0], C(0)) << pattern;
  if (their_length > 0) EXPECT_EQ(ours[static_cast<size_t>(their_length)], C(0x5A)) << pattern;
}

template <class C>
class Wsprintf : public ::testing::Test {};
using CharTypes = ::testing::Types<char, wchar_t>;
// Each test of this suite is compiled and run once for char and once for wchar_t, with the type
// available as TypeParam.
TYPED_TEST_SUITE(Wsprintf, CharTypes);

const int kInts[] = {0, 1, -1, 7, 42, -42, 99, 100, 255, 4660, 65535, 0x12345678, INT_MAX, INT_MIN, INT_MIN + 1};
// The bar after the left-aligned directives marks where the padding ends, so blanks at the end of
// a field stay visible in a failure message.
const char* const kIntPatterns[] = {"%d",    "%i",    "%u",     "%x",    "%X",   "%02d",  "%04d",  "%03d",
                                    "%08x",  "%02x",  "%08X",   "%5d",   "%-5d|", "%05d", "%-05d|", "%011d",
                                    "%12u",  "%-12x|", "%ld",   "%lu",   "%lx",  "%1d",   "%0d",   "%c",
                                    "%3c",   "%-3c|", "[%d]",  "%d%%",  "%%%d"};

TYPED_TEST(Wsprintf, IntegerDirectives) {
  using C = TypeParam;
  for (const char* pattern : kIntPatterns)
    for (int v : kInts) {
      // For %c only printable ASCII values are used; a 0, for instance, would put a NUL inside the
      // text.
      if (std::strchr(pattern, 'c') && (v < 0x20 || v > 0x7E)) continue;  // characters below
      compare_format<C>(pattern, v);
    }
}

TYPED_TEST(Wsprintf, SixtyFourBitDirectives) {
  using C = TypeParam;
  // The values go beyond 32 bits in both directions, so a formatter that took only half of the
  // argument would print something else. INT64_MIN is exactly 20 characters long: "%020I64d" has
  // nothing to pad, and "%-22I64d|" adds two blanks.
  const long long values[] = {0, -1, INT64_MIN, INT64_MAX, 4294967296LL, -4294967296LL, 1234567890123LL};
  for (long long v : values) {
    compare_format<C>("%I64d", v);
    compare_format<C>("%I64u", v);
    compare_format<C>("%I64x", v);
    compare_format<C>("%I64X", v);
    compare_format<C>("%020I64d", v);
    compare_format<C>("%-22I64d|", v);
  }
}

TYPED_TEST(Wsprintf, TextsAndCharacters) {
  using C = TypeParam;
  auto text = [](const char* ascii) {
    static std::vector<std::basic_string<C>> keep;
    std::basic_string<C> out;
    for (const char* q = ascii; *q; ++q) out += static_cast<C>(static_cast<unsigned char>(*q));
    keep.push_back(out);
    return keep.back().c_str();
  };
  const char* const texts[] = {"", "a", "abc", "C:\\dir", "2011/03/09", "with blank"};
  // The longest pattern takes three texts, so three are passed with every pattern; those with
  // fewer directives leave the rest unread.
  const char* const patterns[] = {"%s", "%5s", "%-5s|", "%1s", "[%s]", "%s\\%s", "%s %s > %s", "%sT00:00:00", "0x%s", "%sH"};
  for (const char* pattern : patterns)
    for (const char* t : texts) compare_format<C>(pattern, text(t), text(t), text(t));
  // Whatever wsprintf prints for a null text is taken as the expected result.
  compare_format<C>("%s", static_cast<const C*>(nullptr));
  // The percent sign is among the separators to show that a character supplied as an argument is
  // not read as the start of a directive.
  for (int c : {'/', '-', ' ', ',', 'T', '%'}) {
    compare_format<C>("%04d%c%02d%c%02d", 2011, c, 3, c, 9);
    compare_format<C>("%04d%c%02d%c%02d%c%02d:%02d:%02d.%03d", 2011, c, 3, c, 9, ' ', 14, 5, 9, 7);
    compare_format<C>("%d%c %d%c %d%c %d", INT_MIN, c, 0, c, 640, c, -480);
  }
  compare_format<C>("%%");
  compare_format<C>("100%%");
  // Gives "%08x", which is itself a pattern; the HexString test further down builds its patterns
  // in this way.
  compare_format<C>("%%0%dx", 8);
  compare_format<C>("plain text");
  compare_format<C>("");
}

TYPED_TEST(Wsprintf, UnknownDirectives) {
  using C = TypeParam;
  compare_format<C>("%y");
  compare_format<C>("a%yb");
  // Ends with a lone percent sign, so the reader of directives meets the terminator where it
  // expects a letter.
  compare_format<C>("%q%y%");
}

TEST(WsprintfUnits, NarrowBytesAndWideUnits) {
  // The bytes above 0x7F, and the 0x5C among them, must come through unchanged. The next line does
  // the same for a single high byte, passed as a positive int.
  compare_format<char>("[%s]", "\x83\x5c\x95\x5c");
  compare_format<char>("%c", 0x83);
  compare_format<wchar_t>("%c%s", 0x3042, L"\u3044\u3046");
  compare_format<wchar_t>("%3c", 0x3042);
}

TEST(WsprintfUnits, LengthLimitIsNotCopied) {
  // Named difference 3: wsprintf stops at 1,023 characters.
  const std::string long_text(2000, 'q');
  char theirs[1100];
  const int their_length = wsprintfA(theirs, "%s", long_text.c_str());
  EXPECT_GE(their_length, 1023);  // Wine reports 1,024 for the 1,023 characters it writes
  EXPECT_LE(their_length, 1024);
  EXPECT_EQ(theirs[1023], 0);
  // 2000 characters and the terminator, the exact fit.
  std::vector<char> ours(2001);
  EXPECT_EQ(qz::format<char>(ours.data(), ours.size(), "%s", long_text.c_str()), 2000);
  EXPECT_EQ(std::string(ours.data()), long_text);
  // This capacity would hold the shortened text that wsprintf writes, but the formatter must
  // refuse and leave the empty text instead of cutting it.
  std::vector<char> small(1024);
  EXPECT_EQ(qz::format<char>(small.data(), small.size(), "%s", long_text.c_str()), -1);
  EXPECT_EQ(small[0], 0);
}

// ---- The numbers family over the real functions ----------------------------
// The hexadecimal, point and rectangle exports built the way their description
// builds them from wsprintf and strtol, compared with the exports.

template <class C>
std::basic_string<C> units(const char* ascii) {
  std::basic_string<C> out;
  for (const char* q = ascii; *q; ++q) out += static_cast<C>(static_cast<unsigned char>(*q));
  return out;
}

// Brings both widths under one template name by forwarding to the va_list forms. No size is passed
// on, so each caller's buffer must be large enough for its longest text.
template <class C>
int real_wsprintf(C* buffer, const C* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  int n;
  if constexpr (sizeof(C) == 1) {
    n = wvsprintfA(buffer, pattern, args);
  } else {
    n = wvsprintfW(buffer, pattern, args);
  }
  va_end(args);
  return n;
}

template <class C>
class FamilyOverRealFunctions : public ::testing::Test {};
TYPED_TEST_SUITE(FamilyOverRealFunctions, CharTypes);

TYPED_TEST(FamilyOverRealFunctions, HexString) {
  using C = TypeParam;
  const char* const notations[] = {"%s", "0x%s", "x%s", "%sH", "$%s", "#%s"};
  const DWORD values[] = {0, 1, 15, 16, 255, 4660, 0xABCDEF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  for (DWORD v : values) {
    for (int width = 0; width <= 32; ++width) {
      C pattern[16];
      C digits[40];
      // The width goes into the pattern first and the number is printed with the result: width 8
      // makes "%08x", and 255 then gives "000000ff". Width 0 means no padding and uses plain "%x".
      if (width >= 1) {
        real_wsprintf<C>(pattern, units<C>("%%0%dx").c_str(), width);
        real_wsprintf<C>(digits, pattern, v);
      } else {
        real_wsprintf<C>(digits, units<C>("%x").c_str(), v);
      }
      for (int style = 0; style <= 5; ++style) {
        // The longest result has 32 digits, a two-character mark and a terminator, 35 units in
        // all. That is also the exact size of the buffer given to the library below.
        C expected[48];
        real_wsprintf<C>(expected, units<C>(notations[style]).c_str(), static_cast<const C*>(digits));
        C ours[35];
        if constexpr (sizeof(C) == 1) {
          ASSERT_EQ(QZ_HexStringA(v, ours, width, style), 1);
        } else {
          ASSERT_EQ(QZ_HexStringW(v, ours, width, style), 1);
        }
        EXPECT_EQ(std::basic_string<C>(ours), std::basic_string<C>(expected))
            << v << " width " << width << " style " << style;
      }
    }
  }
}

TYPED_TEST(FamilyOverRealFunctions, StringHex) {
  using C = TypeParam;
  const char* const heads[] = {"", " ", "x", "X", "$", "#", "0x", "0X", "-", "x-", "$ "};
  const char* const bodies[] = {"", "0", "ff", "FF", "1F", "7fffffff", "80000000", "ffffffff", "123456789", "g", "fg"};
  const char* const tails[] = {"", "h", "H", " ", "hh", " h", "x"};
  int compared = 0;
  for (const char* head : heads)
    for (const char* body : bodies)
      for (const char* tail : tails) {
        const std::basic_string<C> text = units<C>((std::string(head) + body + tail).c_str());
        // The notation, as the library decides it.
        std::basic_string<C> work = text;
        const auto is = [](C c, char lower) { return c == C(lower) || c == C(lower - 'a' + 'A'); };
        // At most one mark is removed, and the first match wins: "xffh" loses its x and keeps the
        // h, so the number ends early and is not valid. A text starting with 0x is left alone
        // because strtol accepts that prefix in base 16. A lone "h" is too short to count as a
        // mark.
        if (!text.empty() && is(text[0], 'x')) {
          work = text.substr(1);
        } else if (text.size() >= 2 && text[0] == C('0') && is(text[1], 'x')) {
        } else if (!text.empty() && (text[0] == C('$') || text[0] == C('#'))) {
          work = text.substr(1);
        } else if (text.size() >= 2 && is(text.back(), 'h')) {
          work = text.substr(0, text.size() - 1);
        }
        C* end = nullptr;
        // A long has 32 bits here, so "80000000" and "ffffffff" are both clamped to 0x7FFFFFFF,
        // and the library must return the same.
        long expected;
        if constexpr (sizeof(C) == 1) {
          expected = strtol(work.c_str(), &end, 16);
        } else {
          expected = wcstol(work.c_str(), &end, 16);
        }
        // Valid means that the reader reached the end of the text. An empty text qualifies too, as
        // its end is its start, and gives the value 0.
        const int expected_valid = *end == 0 ? 1 : 0;
        // Begins with a value that is neither 0 nor 1, so a call that never writes the flag fails
        // the comparison.
        int valid = -5;
        int ours;
        if constexpr (sizeof(C) == 1) {
          ours = QZ_StringHexA(text.c_str(), &valid);
        } else {
          ours = QZ_StringHexW(text.c_str(), &valid);
        }
        EXPECT_EQ(ours, expected) << show(text);
        EXPECT_EQ(valid, expected_valid) << show(text);
        ++compared;
      }
  std::printf("QZ_StringHex: %d texts\n", compared);
}

TYPED_TEST(FamilyOverRealFunctions, PointAndRectString) {
  using C = TypeParam;
  const LONG numbers[] = {0, 1, -1, 640, -480, INT_MAX, INT_MIN};
  for (char separator : {',', ';', '/', 'x', '\t'}) {
    for (LONG a : numbers)
      for (LONG b : numbers) {
        const POINT point{a, b};
        const RECT rect{a, b, b, a};
        // Four numbers of up to 11 characters, three separators each followed by a blank, and a
        // terminator come to 51 units.
        C expected[64];
        C ours[64];
        // The separator is followed by a blank: 640 and -480 with ';' give "640; -480". The return
        // value must be the length of that text.
        int n = real_wsprintf<C>(expected, units<C>("%d%c %d").c_str(), a, separator, b);
        if constexpr (sizeof(C) == 1) {
          EXPECT_EQ(QZ_PointStringA(&point, ours, separator), n);
        } else {
          EXPECT_EQ(QZ_PointStringW(&point, ours, static_cast<WCHAR>(separator)), n);
        }
        EXPECT_EQ(std::basic_string<C>(ours), std::basic_string<C>(expected));
        // The numbers follow the order left, top, right, bottom, which for this rectangle is a, b,
        // b, a.
        n = real_wsprintf<C>(expected, units<C>("%d%c %d%c %d%c %d").c_str(), a, separator, b, separator, b,
                             separator, a);
        if constexpr (sizeof(C) == 1) {
          EXPECT_EQ(QZ_RectStringA(&rect, ours, separator), n);
        } else {
          EXPECT_EQ(QZ_RectStringW(&rect, ours, static_cast<WCHAR>(separator)), n);
        }
        EXPECT_EQ(std::basic_string<C>(ours), std::basic_string<C>(expected));
      }
  }
}

// Amount texts within range, read as the library reads them: commas
// removed, then atoi / _atoi64 / _strtoui64 (overflow is covered above).
TYPED_TEST(FamilyOverRealFunctions, StringCoinage) {
  using C = TypeParam;
  // Commas may stand anywhere, even before the sign or next to each other: ",-,5" becomes "-5" and
  // "1,,0,x" becomes "10x", read as 10. Other characters stay, so "1 ,234" becomes "1 234" and
  // ends at the blank with 1.
  const char* const texts[] = {"1,234,567", "12,34", "", "abc", " ,1,2", ",-,5", "1 ,234", "-1", "+2,147,483,647",
                               "-2,147,483,648", "4,294,967,295", "4,294,967,296", "9,223,372,036,854,775,807",
                               "-9,223,372,036,854,775,808", "\t\n1,0", "1,,0,x"};
  for (const char* t : texts) {
    std::string work;
    for (const char* q = t; *q; ++q)
      if (*q != ',') work += *q;
    const std::basic_string<C> text = units<C>(t);
    const std::basic_string<C> plain = units<C>(work.c_str());
    C* end = nullptr;
    if constexpr (sizeof(C) == 1) {
      const int64_t as_64 = _atoi64(plain.c_str());
      // Beyond the range of an int, atoi may wrap where the library clamps (named difference 1),
      // so the narrow comparison is limited to values that fit. The wide branch has no such limit,
      // as _wtoi clamps too.
      if (as_64 >= INT32_MIN && as_64 <= INT32_MAX) EXPECT_EQ(QZ_StringCoinageIntA(text.c_str()), atoi(plain.c_str())) << t;
      // The expected value is read as 64 bits and cut to the low 32, so "4,294,967,296" gives 0
      // and "-1" gives 0xFFFFFFFF.
      EXPECT_EQ(QZ_StringCoinageDWordA(text.c_str()), static_cast<DWORD>(_atoi64(plain.c_str()))) << t;
      EXPECT_EQ(QZ_StringCoinageLongLongA(text.c_str()), _atoi64(plain.c_str())) << t;
      // A minus sign negates modulo 2^64, so "-1" is expected to read as UINT64_MAX. The end
      // pointer is passed but not examined.
      EXPECT_EQ(QZ_StringCoinageULongLongA(text.c_str()), _strtoui64(plain.c_str(), &end, 10)) << t;
    } else {
      EXPECT_EQ(QZ_StringCoinageIntW(text.c_str()), _wtoi(plain.c_str())) << t;
      EXPECT_EQ(QZ_StringCoinageDWordW(text.c_str()), static_cast<DWORD>(_wtoi64(plain.c_str()))) << t;
      EXPECT_EQ(QZ_StringCoinageLongLongW(text.c_str()), _wtoi64(plain.c_str())) << t;
      EXPECT_EQ(QZ_StringCoinageULongLongW(text.c_str()), _wcstoui64(plain.c_str(), &end, 10)) << t;
    }
  }
}

}  // namespace
