// Environment variables from the process environment, decoded from UTF-8 to
// UTF-16 by the runtime codec's replacing policy (a malformed stretch becomes
// U+FFFD).
// Names are matched as Windows matches them, without regard to ASCII case; an
// exact match wins over a case-blind one.
#include "platform/environment.h"

#include <cstdint>
#include <cstring>

#include "runtime/utf.h"

extern char** environ;

namespace qz::os {
namespace {

// Next code point of the UTF-8 text [p, end) (p < end), advancing p; a
// malformed stretch is one U+FFFD.
uint32_t next_code_point(const unsigned char*& p, const unsigned char* end) noexcept {
  char32_t c = 0;
  const int n = utf8_decode_step(p, static_cast<size_t>(end - p), true, &c);
  if (n < 0) {
    p += -n;
    return kReplacementCharacter;
  }
  p += n;
  return c;
}

// Next code point of a terminated UTF-16 text (an unpaired surrogate stands for itself).
uint32_t next_code_point(const WCHAR*& p) noexcept {
  char32_t c = 0;
  p += utf16_decode_step(p, p[0] != 0 ? 2 : 1, true, &c);
  return c;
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

// No byte gives more than one unit (four give two), so a value of fewer bytes
// than `capacity` always fits and is decoded at once; only a longer one is
// measured first.
EnvStatus copy_value(const char* value, WCHAR* buffer, size_t capacity) noexcept {
  const size_t bytes = std::strlen(value);
  if (bytes >= capacity && utf8_to_utf16_length(value, bytes, UtfPolicy::kReplace) >= capacity)
    return EnvStatus::kTooLong;
  const UtfResult r = utf8_to_utf16(value, bytes, buffer, capacity - 1, UtfPolicy::kReplace);
  buffer[r.written] = 0;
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
