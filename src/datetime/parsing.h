// Reading date-time texts, shared by the parsing exports and the date-text checks.
#pragma once

#include "qzutil.h"

namespace qz {

// Reads a local date-time text (date, date_time_separator, time, and optional
// milliseconds after a single point) into a UTC count in *time, which is
// written only on success. FALSE for an empty text, a text without the
// date-time separator, fields that form no valid time, or a failed allocation.
// The readers of QZ_StringFileTimeA / W.
BOOL read_file_time(const char* text, FILETIME* time, char date_separator, char date_time_separator) noexcept;
BOOL read_file_time(const WCHAR* text, FILETIME* time, WCHAR date_separator, WCHAR date_time_separator) noexcept;

}  // namespace qz
