// Text between the shell (UTF-8) and the library's functions (UTF-16, or
// Shift-JIS for the narrow ones), through the runtime codec and the converter
// core. Malformed input becomes U+FFFD (or '?' in Shift-JIS), never a crash.
#pragma once

#include <cstddef>
#include <string>

#include "qzutil.h"

namespace cli {

using wstring = std::basic_string<WCHAR>;

wstring to_utf16(const std::string& utf8);
std::string to_utf8(const WCHAR* text, size_t length);
inline std::string to_utf8(const WCHAR* text) { return to_utf8(text, std::char_traits<WCHAR>::length(text)); }
inline std::string to_utf8(const wstring& text) { return to_utf8(text.data(), text.size()); }

// The Shift-JIS form of a UTF-8 text and back.
std::string to_sjis(const std::string& utf8);
std::string sjis_to_utf8(const std::string& sjis);

}  // namespace cli
