// Environment variables through GetEnvironmentVariableW, which matches names
// without regard to case.
#include "platform/environment.h"

#include "platform/win32/internal.h"

namespace qz::os {

EnvStatus read_environment(const WCHAR* name, WCHAR* buffer, size_t capacity) noexcept {
  if (name == nullptr || buffer == nullptr || capacity == 0) return EnvStatus::kNotSet;
  // Ask for the size first (terminator included; 0 when the variable is not
  // set), so that a value that does not fit never reaches the buffer.
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return EnvStatus::kNotSet;
  if (needed > capacity) return EnvStatus::kTooLong;
  const DWORD length = GetEnvironmentVariableW(name, buffer, needed);
  if (length >= needed) return EnvStatus::kTooLong;  // grew in between
  if (length == 0) buffer[0] = 0;
  return EnvStatus::kSet;
}

EnvStatus read_temp_folder(WCHAR* buffer, size_t capacity) noexcept {
  return read_environment(L"TEMP", buffer, capacity);
}

}  // namespace qz::os
