// Environment variables, read as UTF-16 texts. Names are matched without regard
// to ASCII case, as Windows does, so "Temp" finds TEMP; on Linux an exact match
// is preferred when several variables differ only in case.
#pragma once

#include <cstddef>

#include "qzutil.h"

namespace qz::os {

enum class EnvStatus { kSet, kNotSet, kTooLong };

// Copies the value of the variable `name` with its terminator into
// buffer[0..capacity). kSet when it fitted (also for an empty value); kNotSet
// when there is no such variable and kTooLong when value and terminator do not
// fit: in both cases buffer is left untouched.
EnvStatus read_environment(const WCHAR* name, WCHAR* buffer, size_t capacity) noexcept;

// The default folder of the journal and the status channel: the variable TEMP.
// Windows: as read_environment("TEMP"). Linux: TEMP when set and not empty,
// else TMPDIR when set and not empty, else "/tmp", so the default never falls
// back to the file-system root.
EnvStatus read_temp_folder(WCHAR* buffer, size_t capacity) noexcept;

}  // namespace qz::os
