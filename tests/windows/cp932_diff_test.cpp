// The library's code page 932 conversion against the system's own converter
// (MultiByteToWideChar / WideCharToMultiByte, code page 932, flags 0) over every
// byte, every pair of bytes and every UTF-16 unit: no differences allowed.
//
// One deliberate difference is not compared: after a conversion that does not
// fit, the system leaves the part it wrote in the buffer, the library leaves the
// buffer all zeros. Both return 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/cp932.h"
#include "test_support.h"

namespace {

constexpr UINT kCodePage = 932;

// Counts differences and prints the first few.
class Differences {
 public:
  explicit Differences(const char* what) : what_(what) {}
  ~Differences() { EXPECT_EQ(count_, 0) << what_ << ": " << count_ << " differences"; }
  void add(const std::string& input, const std::string& ours, const std::string& theirs) {
    if (++count_ <= 10) {
      ADD_FAILURE() << what_ << " of " << input << ": library " << ours << ", system " << theirs;
    }
  }

 private:
  const char* what_;
  int count_ = 0;
};

std::string hex_bytes(const std::string& s) {
  std::string out;
  char digits[4];
  for (unsigned char b : s) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    out += digits;
  }
  return out;
}

std::string hex_units(const WCHAR* s, int n) {
  std::string out;
  char digits[8];
  for (int i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%04X ", static_cast<unsigned>(s[i]));
    out += digits;
  }
  return out;
}

// A conversion's outcome as text: the result and the units / bytes it reports.
std::string decoded(int result, const WCHAR* buffer) {
  return "[" + std::to_string(result) + "] " + hex_units(buffer, result > 0 ? result : 0);
}

std::string encoded(int result, const char* buffer) {
  return "[" + std::to_string(result) + "] " +
         hex_bytes(std::string(buffer, static_cast<size_t>(result > 0 ? result : 0)));
}

// Terminated Shift-JIS text through both converters.
void compare_decoding(const std::string& text, int capacity, Differences& differences) {
  std::vector<WCHAR> ours(static_cast<size_t>(capacity)), theirs(static_cast<size_t>(capacity));
  const int a = QZ_SJIS2UNICODE(text.c_str(), ours.data(), capacity);
  const int b = MultiByteToWideChar(kCodePage, 0, text.c_str(), -1, theirs.data(), capacity);
  const std::string x = decoded(a, ours.data()), y = decoded(b, theirs.data());
  if (x != y) differences.add(hex_bytes(text), x, y);
}

void compare_encoding(const qztest::wstring& text, int capacity, Differences& differences) {
  std::vector<char> ours(static_cast<size_t>(capacity)), theirs(static_cast<size_t>(capacity));
  const int a = QZ_UNICODE2SJIS(text.c_str(), ours.data(), capacity);
  const int b = WideCharToMultiByte(kCodePage, 0, text.c_str(), -1, theirs.data(), capacity, nullptr, nullptr);
  const std::string x = encoded(a, ours.data()), y = encoded(b, theirs.data());
  if (x != y) differences.add(hex_units(text.c_str(), static_cast<int>(text.size())), x, y);
}

TEST(Cp932AgainstSystem, EverySingleByte) {
  Differences differences("decoding a single byte");
  for (int b = 1; b < 256; ++b) compare_decoding(std::string(1, static_cast<char>(b)), 8, differences);
}

TEST(Cp932AgainstSystem, EveryPairOfBytes) {
  Differences alone("decoding two bytes");
  Differences before_letter("decoding two bytes and a letter");
  for (int first = 1; first < 256; ++first) {
    for (int second = 1; second < 256; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      compare_decoding(pair, 8, alone);
      compare_decoding(pair + "A", 8, before_letter);
    }
  }
}

// The internal routine takes an explicit length, in which NUL is a character.
TEST(Cp932AgainstSystem, EveryPairOfBytesWithExplicitLength) {
  Differences differences("decoding two bytes of explicit length");
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
      WCHAR ours[2] = {}, theirs[2] = {};
      const int a = static_cast<int>(qz::sjis_decode(pair, 2, ours));
      const int b = MultiByteToWideChar(kCodePage, 0, pair, 2, theirs, 2);
      const std::string x = decoded(a, ours), y = decoded(b, theirs);
      if (x != y) differences.add(hex_bytes(std::string(pair, 2)), x, y);
    }
  }
}

TEST(Cp932AgainstSystem, EveryUnit) {
  Differences alone("encoding a unit");
  Differences before_letter("encoding a unit and a letter");
  for (int u = 1; u < 0x10000; ++u) {
    const qztest::wstring unit(1, static_cast<WCHAR>(u));
    compare_encoding(unit, 8, alone);
    compare_encoding(unit + static_cast<WCHAR>('A'), 8, before_letter);
  }
}

TEST(Cp932AgainstSystem, SurrogatePairsAndStrays) {
  Differences differences("encoding surrogates");
  for (int high = 0xD800; high < 0xDC00; ++high) {
    for (int low : {0xDC00, 0xDE00, 0xDFFF}) {
      compare_encoding({static_cast<WCHAR>(high), static_cast<WCHAR>(low)}, 8, differences);
      compare_encoding({static_cast<WCHAR>(low), static_cast<WCHAR>(high), 'a'}, 8, differences);
      compare_encoding({static_cast<WCHAR>(high), static_cast<WCHAR>(high), static_cast<WCHAR>(low)}, 8, differences);
    }
  }
}

// Long mixed texts, and the capacity limit on both sides of the exact size.
TEST(Cp932AgainstSystem, LongTextsAndCapacities) {
  Differences decoding("decoding a long text");
  Differences encoding("encoding a long text");
  unsigned long long state = 12345;
  auto next = [&state](unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % bound);
  };
  for (int round = 0; round < 200; ++round) {
    const size_t size = 1 + next(round < 100 ? 64 : 9000);
    std::string text;
    while (text.size() < size) {
      const unsigned kind = next(4);
      text += static_cast<char>(kind == 0 ? 1 + next(255) : kind == 1 ? 0x20 + next(0x5F) : kind == 2 ? 0x82 : 0x88 + next(8));
      if (kind >= 2) text += static_cast<char>(0x40 + next(0xBD));
    }
    std::vector<WCHAR> wide(text.size() + 1);
    const int units = MultiByteToWideChar(kCodePage, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    ASSERT_GT(units, 0);
    for (int capacity : {units + 1, units, units - 1}) {
      if (capacity > 0) compare_decoding(text, capacity, decoding);
    }
    // Every unit value in the wide text, surrogates and all.
    qztest::wstring utf16(wide.data(), static_cast<size_t>(units - 1));
    for (size_t i = 0; i < utf16.size(); i += 7) utf16[i] = static_cast<WCHAR>(1 + next(0xFFFF));
    const int bytes = WideCharToMultiByte(kCodePage, 0, utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    for (int capacity : {bytes + 1, bytes, bytes - 1}) {
      if (capacity > 0) compare_encoding(utf16, capacity, encoding);
    }
  }
}

}  // namespace
