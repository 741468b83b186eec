// Environment variables from the process environment, decoded from UTF-8 to
// UTF-16 (a byte that is not part of a valid UTF-8 sequence becomes U+FFFD).
// Names are matched as Windows matches them, without regard to ASCII case; an
// exact match wins over a case-blind one.
#include "platform/environment.h"

#include <cstdint>
#include <cstring>

#include "platform/posix/utf8.h"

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

// Whether the entry "NAME=value" has the name `name`; *value points after '='.
bool entry_has_name(const char* entry, const WCHAR* name, bool exact, const char** value) noexcept {
  const char* equals = std::strchr(entry, '=');
  if (equals == nullptr || equals == entry) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(entry);
  const unsigned char* end = reinterpret_cast<const unsigned char*>(equals);
  const WCHAR* n = name;
  while (p < end && *n) {
    uint32_t a = next_code_point(p, end);
    uint32_t b = next_code_point(n);
    if (!exact) a = ascii_upper(a), b = ascii_upper(b);
    if (a != b) return false;
  }
  if (p != end || *n) return false;
  *value = equals + 1;
  return true;
}

const char* find_value(const WCHAR* name) noexcept {
  if (environ == nullptr || *name == 0) return nullptr;
  const char* value = nullptr;
  for (char** e = environ; *e; ++e)
    if (entry_has_name(*e, name, true, &value)) return value;
  for (char** e = environ; *e; ++e)
    if (entry_has_name(*e, name, false, &value)) return value;
  return nullptr;
}

// UTF-16 units of the decoded value, without terminator.
size_t decoded_length(const char* value) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
  const unsigned char* end = p + std::strlen(value);
  size_t units = 0;
  while (p < end) units += next_code_point(p, end) >= 0x10000 ? 2 : 1;
  return units;
}

void decode(const char* value, WCHAR* out) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
  const unsigned char* end = p + std::strlen(value);
  while (p < end) {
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

EnvStatus copy_value(const char* value, WCHAR* buffer, size_t capacity) noexcept {
  if (decoded_length(value) >= capacity) return EnvStatus::kTooLong;
  decode(value, buffer);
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
