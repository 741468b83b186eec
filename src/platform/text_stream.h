// Text-mode streams with the Windows runtime's semantics on every platform, as
// real FILE pointers of the platform's C library:
//  - "\n" is written as CR LF; CR LF reads back as "\n"; a lone CR and a final
//    CR are kept; Ctrl-Z (0x1A, or U+001A) ends the file when reading.
//  - A narrow stream moves bytes unchanged apart from the line ends.
//  - A Unicode stream moves UTF-16 units, through the FILE pointer as UTF-16
//    little-endian bytes. A file that is empty when a Unicode stream opens it for
//    writing or appending receives FF FE at once. An existing file's byte-order
//    mark decides how it is read and appended: FF FE UTF-16 little-endian,
//    EF BB BF UTF-8; without one the file is taken as UTF-16 little-endian.
//  - Sharing: a read-only stream shares the file with other readers; every
//    other stream shares it with nobody.
//  - End-of-file and error indicators are sticky until a seek or clearerr().
#pragma once

#include <cstdio>

#include "platform/file_system.h"
#include "qzutil.h"

namespace qz::os {

enum class TextOpen { kRead, kWrite, kAppend };

struct TextStreamMode {
  TextOpen how = TextOpen::kRead;
  bool update = false;   // '+': reading and writing
  bool unicode = false;  // UTF-16 units instead of bytes
};

// Opens path as a text stream; null on failure (*error tells why, if given).
FILE* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error = nullptr) noexcept;

// Closes the stream and its file; true when everything buffered was written.
bool close_text_stream(FILE* stream) noexcept;

// feof / ferror for the library's own checks after each line: without the
// stream's lock where the process has a single thread.
bool stream_at_end(FILE* stream) noexcept;
bool stream_failed(FILE* stream) noexcept;

// The line functions take `unicode`, the mode the stream was opened with.

// fgets / fgetws: reads at most capacity - 1 units, stops after the first "\n"
// (kept), terminates the text; null when nothing could be read (end of file or
// error) or capacity < 1. A capacity of 1 gives the empty text without reading.
// The wide read of a narrow stream takes each byte as one unit; the narrow
// read of a Unicode stream is refused (null).
// *length (if given) receives the length of the text read.
char* read_line(FILE* stream, bool unicode, char* buffer, int capacity, size_t* length = nullptr) noexcept;
WCHAR* read_line(FILE* stream, bool unicode, WCHAR* buffer, int capacity, size_t* length = nullptr) noexcept;

// fputs / fputws of a terminated text of `length` units; true when all were
// written. The wide write
// of a narrow stream writes units up to 0xFF as bytes and fails at any other;
// the narrow write to a Unicode stream is refused.
bool write_text(FILE* stream, bool unicode, const char* text, size_t length) noexcept;
bool write_text(FILE* stream, bool unicode, const WCHAR* text, size_t length) noexcept;

}  // namespace qz::os
