// Environment variables from the process environment, decoded from UTF-8 to
// UTF-16 (a byte that is not part of a valid UTF-8 sequence becomes U+FFFD).
// Names are matched as Windows matches them, without regard to ASCII case; an
// exact match wins over a case-blind one.
#include "platform/environment.h"

#include <cstdint>
#include <cstring>

#include "platform/linux/utf8.h"

extern char** environ;

namespace qz::os {
namespace {

using os::next_code_point;  // the UTF-8 decoder, beside the UTF-16 one below

// Next code point of a terminated UTF-16 text (an unpaired surrogate stands for itself).
uint32_t next_code_point(const WCHAR*& p) noexcept {
  const uint32_t unit = static_cast<uint16_t>(*p++);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    const uint32_t low = static_cast<uint16_t>(*p);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++p;
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return unit;
}

uint32_t ascii_upper(uint32_t c) noexcept { return c >= 'a' && c <= 'z' ? c - 32 : c; }

enum class Match { kNone, kCaseBlind, kExact };

// The first byte of an entry's name turns most entries away. An ASCII byte
// decodes to itself and matches only the same letter in either case: its key
// folds bit 0x20 (the few other pairs that this lets through fail the full
// comparison). A byte from 0x80 on never gives an ASCII unit: all such bytes
// share one key of their own.
uint32_t first_key(uint32_t unit) noexcept { return unit < 0x80 ? unit | 0x20 : 0x100; }

// How the name of the entry "NAME=value" matches `name` (not empty); *value
// points after '=' on a match.
Match entry_match(const char* entry, const WCHAR* name, const char** value) noexcept {
  const char* equals = std::strchr(entry, '=');
  if (equals == nullptr || equals == entry) return Match::kNone;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(entry);
  const unsigned char* end = reinterpret_cast<const unsigned char*>(equals);
  const WCHAR* n = name;
  bool exact = true;
  while (p < end && *n) {
    const uint32_t a = next_code_point(p, end);
    const uint32_t b = next_code_point(n);
    if (a == b) continue;
    if (ascii_upper(a) != ascii_upper(b)) return Match::kNone;
    exact = false;
  }
  if (p != end || *n) return Match::kNone;
  *value = equals + 1;
  return exact ? Match::kExact : Match::kCaseBlind;
}

// The value of the variable: an exact match of the name wins, else the first
// entry that matches without regard to case. One pass over the environment.
const char* find_value(const WCHAR* name) noexcept {
  if (environ == nullptr || *name == 0) return nullptr;
  const char* case_blind = nullptr;
  const uint32_t key = first_key(static_cast<uint16_t>(name[0]));
  for (char** e = environ; *e; ++e) {
    if (first_key(static_cast<unsigned char>(**e)) != key) continue;
    const char* value = nullptr;
    const Match match = entry_match(*e, name, &value);
    if (match == Match::kExact) return value;
    if (match == Match::kCaseBlind && case_blind == nullptr) case_blind = value;
  }
  return case_blind;
}

// UTF-16 units of the decoded value, without terminator.
size_t decoded_length(const unsigned char* p, const unsigned char* end) noexcept {
  size_t units = 0;
  while (p < end) units += next_code_point(p, end) >= 0x10000 ? 2 : 1;
  return units;
}

void decode(const unsigned char* p, const unsigned char* end, WCHAR* out) noexcept {
  while (p < end) {
    if (*p < 0x80) {
      *out++ = static_cast<WCHAR>(*p++);
      continue;
    }
    const uint32_t c = next_code_point(p, end);
    if (c >= 0x10000) {
      *out++ = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<WCHAR>(c);
    }
  }
  *out = 0;
}

// No byte gives more than one unit (four give two), so a value of fewer bytes
// than `capacity` always fits and is decoded at once; only a longer one is
// counted first.
EnvStatus copy_value(const char* value, WCHAR* buffer, size_t capacity) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
  const size_t bytes = std::strlen(value);
  if (bytes >= capacity && decoded_length(p, p + bytes) >= capacity) return EnvStatus::kTooLong;
  decode(p, p + bytes, buffer);
  return EnvStatus::kSet;
}

}  // namespace

EnvStatus read_environment(const WCHAR* name, WCHAR* buffer, size_t capacity) noexcept {
  if (name == nullptr || buffer == nullptr || capacity == 0) return EnvStatus::kNotSet;
  const char* value = find_value(name);
  if (value == nullptr) return EnvStatus::kNotSet;
  return copy_value(value, buffer, capacity);
}

EnvStatus read_temp_folder(WCHAR* buffer, size_t capacity) noexcept {
  if (buffer == nullptr || capacity == 0) return EnvStatus::kNotSet;
  static const WCHAR kTemp[] = {'T', 'E', 'M', 'P', 0};
  static const WCHAR kTmpdir[] = {'T', 'M', 'P', 'D', 'I', 'R', 0};
  static const WCHAR* const kNames[] = {kTemp, kTmpdir};
  for (const WCHAR* name : kNames) {
    const char* value = find_value(name);
    if (value != nullptr && *value != 0) return copy_value(value, buffer, capacity);
  }
  return copy_value("/tmp", buffer, capacity);
}

}  // namespace qz::os
