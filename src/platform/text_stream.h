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
//  - End-of-file and error indicators are the FILE's own, sticky until a seek
//    or clearerr(); the caller may mix its own stdio calls on the FILE with the
//    functions here, ungetc included: a unit pushed back on a FILE handed out
//    with hand_out_file is the first unit of the next line read.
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

// A text stream: the FILE handed to callers and the platform's own state
// beside it. From open_text_stream to close_text_stream.
struct TextStream;

// Opens path as a text stream; null on failure (*error tells why, if given).
TextStream* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error = nullptr) noexcept;

// Closes the stream and its file and releases the stream; true when everything
// buffered was written. Accepts null.
bool close_text_stream(TextStream* stream) noexcept;

// The stream's FILE; owned by the stream.
FILE* stream_file(const TextStream* stream) noexcept;

// The stream's FILE for the caller's own stdio calls: from now on the line
// reads take first what the caller pushes back with ungetc.
FILE* hand_out_file(TextStream* stream) noexcept;

// feof / ferror of the stream's FILE.
bool stream_at_end(const TextStream* stream) noexcept;
bool stream_failed(const TextStream* stream) noexcept;

// fgets / fgetws: reads at most capacity - 1 units, stops after the first "\n"
// (kept), terminates the text; null when nothing could be read (end of file or
// error, with the FILE's indicator set), after the end-of-file indicator was
// set already, or for a capacity below 2 (nothing is read then).
// A narrow read of a narrow stream keeps Shift-JIS characters whole when the
// capacity is 3 or more: a piece cut short by the capacity that would end on
// the lead byte of a double-byte character leaves that byte in the stream for
// the next read. (With a capacity of 2 the byte read is delivered whatever it
// is, so that every read makes progress.)
// The wide read of a narrow stream takes each byte as one unit; the narrow
// read of a Unicode stream is refused (null). A read from a stream that cannot
// read sets the error indicator.
// *length (if given) receives the length of the text read.
char* read_line(TextStream* stream, char* buffer, int capacity, size_t* length = nullptr) noexcept;
WCHAR* read_line(TextStream* stream, WCHAR* buffer, int capacity, size_t* length = nullptr) noexcept;

// Gives back the one unit that a read of capacity 2 has just returned (never a
// "\n"), so that the next read starts with it. Nothing else may come between
// that read and this call.
void unread_unit(TextStream* stream, WCHAR unit) noexcept;

// The length the file of a stream opened for appending had before the open
// wrote anything to it (a byte-order mark): 0 for a file the open created.
uint64_t stream_size_at_open(const TextStream* stream) noexcept;

// Cuts the file of a stream that writes back to `size` bytes and drops what
// the stream still holds unwritten, so that a write that failed leaves no part
// of its text in the file (the caller holds the file alone); the stream is then
// only to be closed. False when the file could not be cut.
bool cut_text_stream(TextStream* stream, uint64_t size) noexcept;

// fputs / fputws of a terminated text of `length` units; true when all were
// written. The wide write of a narrow stream writes units up to 0xFF as bytes
// and fails at any other (setting the error indicator); the narrow write to a
// Unicode stream is refused.
bool write_text(TextStream* stream, const char* text, size_t length) noexcept;
bool write_text(TextStream* stream, const WCHAR* text, size_t length) noexcept;

}  // namespace qz::os
