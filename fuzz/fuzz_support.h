// Shared pieces of the fuzz targets: inputs drawn from the fuzzer's bytes and
// placed in heap blocks of exactly their size (so that AddressSanitizer reports
// any read past a terminator or write past a capacity), and the invariants that
// every target checks.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "qzutil.h"

namespace qzfuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
  std::abort();
}

#define QZ_FUZZ_CHECK(condition) \
  do {                           \
    if (!(condition)) ::qzfuzz::fail(#condition, __FILE__, __LINE__); \
  } while (0)

// A heap block of exactly `count` elements (none for count <= 0), filled with a
// non-zero pattern so that an unterminated result shows.
template <class C>
class Block {
 public:
  explicit Block(long long count) : count_(count > 0 ? static_cast<size_t>(count) : 0) {
    // malloc(0) gives a block of no usable bytes: any access through it is reported.
    data_ = static_cast<C*>(std::malloc(count_ * sizeof(C)));
    for (size_t i = 0; i < count_; ++i) data_[i] = static_cast<C>(0x5A);
  }
  ~Block() { std::free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  C* get() const { return data_; }
  size_t count() const { return count_; }
  // True when a terminator lies within the block.
  bool terminated() const {
    for (size_t i = 0; i < count_; ++i)
      if (data_[i] == 0) return true;
    return false;
  }
  bool all_zero() const {
    for (size_t i = 0; i < count_; ++i)
      if (data_[i] != 0) return false;
    return true;
  }

 private:
  size_t count_;
  C* data_;
};

// A terminated text in a heap block of exactly its length plus the terminator.
template <class C>
class Text {
 public:
  explicit Text(const std::basic_string<C>& units) : block_(static_cast<long long>(units.size()) + 1) {
    std::memcpy(block_.get(), units.data(), units.size() * sizeof(C));
    block_.get()[units.size()] = 0;
  }
  const C* get() const { return block_.get(); }
  size_t length() const { return block_.count() - 1; }
  operator const C*() const { return block_.get(); }

 private:
  Block<C> block_;
};

using Narrow = std::string;
using Wide = std::basic_string<WCHAR>;

// Bytes that matter to the library's scans, offered often so that the fuzzer
// need not find them by chance.
inline char interesting_byte(FuzzedDataProvider& in) {
  static const unsigned char bytes[] = {'"', ',', ' ', '0', '\\', ':', '.', '/', '-', 'T', '\t',
                                        '1', '9', 'x', 'X', '#', 'h', 'H', '$', '&', '+',
                                        0x81, 0x82, 0x83, 0x9F, 0xE0, 0xFC, 0x40, 0x5C, 0x7F,
                                        0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0xFF};
  return static_cast<char>(in.PickValueInArray(bytes));
}

// A narrow text (no terminator inside) of at most max_length bytes.
inline Narrow narrow_text(FuzzedDataProvider& in, size_t max_length = 300) {
  std::string raw = in.ConsumeRandomLengthString(max_length);
  Narrow text;
  for (char c : raw) {
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// A wide text: either the bytes of a narrow text widened one by one (so that
// ASCII delimiters and quotes are easy to reach) or raw pairs of bytes as units.
inline Wide wide_text(FuzzedDataProvider& in, size_t max_length = 300) {
  const bool pairs = in.ConsumeBool();
  std::string raw = in.ConsumeRandomLengthString(pairs ? 2 * max_length : max_length);
  Wide text;
  if (pairs) {
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      const uint16_t unit = static_cast<uint16_t>(static_cast<unsigned char>(raw[i]) |
                                                  static_cast<unsigned char>(raw[i + 1]) << 8);
      if (unit == 0) break;
      text.push_back(static_cast<WCHAR>(unit));
    }
  } else {
    for (char c : raw) {
      if (c == 0) break;
      text.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
    }
  }
  return text;
}

template <class C>
std::basic_string<C> text_of(FuzzedDataProvider& in, size_t max_length = 300);
template <>
inline Narrow text_of<char>(FuzzedDataProvider& in, size_t max_length) { return narrow_text(in, max_length); }
template <>
inline Wide text_of<WCHAR>(FuzzedDataProvider& in, size_t max_length) { return wide_text(in, max_length); }

// One character: often one of the interesting bytes, else any non-zero unit
// (zero too, now and then: a terminator as delimiter or trim character).
template <class C>
C character(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1:
      return static_cast<C>(static_cast<unsigned char>(interesting_byte(in)));
    case 2:
      return static_cast<C>(in.ConsumeIntegral<typename std::conditional<sizeof(C) == 1, uint8_t, uint16_t>::type>());
    default:
      return static_cast<C>(in.ConsumeIntegralInRange<int>(0, 1) ? 'a' : 0);
  }
}

// A capacity around the sizes that matter for a text of `length` units: the small
// ones (1, 2, 3), the exact boundary `exact` and its neighbours, multiples used
// by encodings, and now and then any value up to 1000. `minimum` is the smallest
// capacity the function accepts.
inline int capacity(FuzzedDataProvider& in, size_t exact, int minimum = 1) {
  const int e = static_cast<int>(exact);
  int value = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: value = 1; break;
    case 1: value = 2; break;
    case 2: value = 3; break;
    case 3: value = e - 1; break;
    case 4: value = e; break;
    case 5: value = e + 1; break;
    case 6: value = e + 2; break;
    case 7: value = 2 * e + 1; break;
    case 8: value = 4 * e + 1; break;
    default: value = in.ConsumeIntegralInRange<int>(-2, 1000); break;
  }
  return value < minimum ? minimum : value;
}

// Narrow texts: positions that begin a character when walking from the start.
inline bool is_char_boundary(const char* text, size_t position) {
  qz::TextWalker<char> w(text);
  while (!w.at_end() && w.pos() < position) w.next();
  return w.pos() == position;
}

// True when the last character of a narrow text is a lead byte standing alone
// (a text cut between the two bytes of a character ends like this).
inline bool ends_with_lone_lead(const char* text) {
  bool lone = false;
  for (qz::TextWalker<char> w(text); !w.at_end(); w.next())
    lone = w.units() == 1 && qz::is_lead_byte(static_cast<unsigned char>(*w.ptr()));
  return lone;
}

// A narrow result taken from a text by whole characters: when it ends with a lone
// lead byte, the text must do so too.
inline bool cut_by_characters(const char* result, const char* text) {
  return !ends_with_lone_lead(result) || ends_with_lone_lead(text);
}
inline bool cut_by_characters(const WCHAR*, const WCHAR*) { return true; }

// The part [start, start + length) of text is a run of whole characters.
inline bool whole_characters(const char* text, size_t start, size_t length) {
  return is_char_boundary(text, start) && is_char_boundary(text, start + length);
}
inline bool whole_characters(const WCHAR*, size_t, size_t) { return true; }

template <class C>
bool same_units(const C* a, const C* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The piece occurs in text as a run of whole characters (a lead byte that is not
// followed by a trail byte is a whole character of its own).
template <class C>
bool whole_run_of(const C* text, const C* piece) {
  const size_t length = qz::text_length(text), n = qz::text_length(piece);
  if (n == 0) return true;
  for (size_t s = 0; s + n <= length; ++s)
    if (same_units(piece, text + s, n) && whole_characters(text, s, n)) return true;
  return false;
}

// An ASCII text (no terminator inside) and the same characters as UTF-16 units:
// the narrow and the wide twin of a function must treat them alike.
struct AsciiTwins {
  Narrow narrow;
  Wide wide;
};
inline AsciiTwins ascii_twins(FuzzedDataProvider& in, size_t max_length = 300) {
  AsciiTwins t;
  for (char c : narrow_text(in, max_length)) {
    const char a = static_cast<char>(c & 0x7F);
    if (a == 0) continue;
    t.narrow.push_back(a);
    t.wide.push_back(static_cast<WCHAR>(a));
  }
  return t;
}

// The same text in both widths, up to the first `limit` units.
inline bool same_text(const char* a, const WCHAR* w, size_t limit = static_cast<size_t>(-1)) {
  for (size_t i = 0; i < limit; ++i) {
    if (static_cast<WCHAR>(static_cast<unsigned char>(a[i])) != w[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// A Shift-JIS text of whole characters (ASCII, half-width katakana and pairs of
// a lead and a trail byte) and its UTF-16 form, one unit per character: a narrow
// function that walks by characters treats the narrow text as its wide twin
// treats the wide one, whenever the characters that matter are ASCII.
struct SjisTwins {
  Narrow narrow;
  Wide wide;
};
inline SjisTwins sjis_twins(FuzzedDataProvider& in, size_t max_characters = 120) {
  static const unsigned char trails[] = {0x40, 0x5C, 0x7E, 0x80, 0x5B, 0x7C, 0xFC, 0x9F, 0xA0};
  SjisTwins t;
  const std::string raw = in.ConsumeRandomLengthString(2 * max_characters);
  for (size_t i = 0; i < raw.size() && t.narrow.size() < 2 * max_characters; ++i) {
    const unsigned char b = static_cast<unsigned char>(raw[i]);
    if (b == 0) continue;
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
      t.narrow.push_back(static_cast<char>(b));
    } else if (i + 1 < raw.size()) {
      // A lead byte (0x81-0x9F, 0xE0-0xFC) and a trail byte in 0x40-0x7E or 0x80-0xFC.
      const unsigned char lead = static_cast<unsigned char>(b < 0xA0 ? 0x81 + (b & 0x1F) % 0x1F : 0xE0 + (b % 0x1D));
      unsigned char trail = static_cast<unsigned char>(raw[++i]);
      if (trail < 0x40 || trail == 0x7F || trail > 0xFC) trail = trails[trail % sizeof trails];
      if (!qz::is_trail_byte(trail)) trail = 0x40;
      t.narrow.push_back(static_cast<char>(lead));
      t.narrow.push_back(static_cast<char>(trail));
    }
  }
  t.wide.resize(t.narrow.size());
  t.wide.resize(qz::sjis_decode(t.narrow.data(), t.narrow.size(), &t.wide[0]));
  return t;
}

// The UTF-16 form of a narrow result.
inline Wide decoded(const char* text) {
  const size_t length = qz::text_length(text);
  Wide wide(length, WCHAR(0));
  wide.resize(qz::sjis_decode(text, length, length ? &wide[0] : nullptr));
  return wide;
}

// The entries of a filled list are all there and terminated within their blocks
// (AddressSanitizer checks the reading); then the list is released.
template <class List>
void check_and_release(List& list, void (*release)(List*)) {
  QZ_FUZZ_CHECK(list.count >= 0);
  if (list.count > 0) QZ_FUZZ_CHECK(list.items != nullptr);
  for (int i = 0; i < list.count; ++i) {
    QZ_FUZZ_CHECK(list.items[i] != nullptr);
    (void)qz::text_length(list.items[i]);
  }
  release(&list);
  QZ_FUZZ_CHECK(list.count == 0);
}

// Makes one allocation of the call fail now and then, so that the failure paths
// run too; every block of the call must be released afterwards either way.
class AllocationFailures {
 public:
  explicit AllocationFailures(FuzzedDataProvider& in) : live_(qz::test_hooks::live_blocks()) {
    const int nth = in.ConsumeIntegralInRange<int>(0, 15);
    qz::test_hooks::fail_allocation(nth > 8 ? 0 : nth);
    failing_ = nth >= 1 && nth <= 8;
  }
  ~AllocationFailures() { qz::test_hooks::fail_allocation(0); }
  bool may_fail() const { return failing_; }
  // No block of the library is left behind.
  void check_released() const { QZ_FUZZ_CHECK(qz::test_hooks::live_blocks() == live_); }

 private:
  long live_;
  bool failing_;
};

}  // namespace qzfuzz
