// Text streams on Windows: the file opened with CreateFileW and the sharing the
// library promises (the runtime's own open does not refuse a second appending
// open under every runtime), the byte-order mark handled by the library, and the
// handle wrapped as a runtime stream in its text or Unicode mode.
#include "platform/text_stream.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "frame/text.h"
#include "platform/text_file_start.h"
#include "platform/win32/internal.h"

namespace qz::os {

FILE* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error) noexcept {
  StreamEncoding encoding = StreamEncoding::kNarrow;
  FileHandle file = start_text_file(path, mode, &encoding, error);
  if (!file) return nullptr;
  const bool read_only = mode.how == TextOpen::kRead && !mode.update;
  int flags = _O_TEXT;
  if (read_only) flags |= _O_RDONLY;
  if (mode.how == TextOpen::kAppend) flags |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (fd < 0) {
    close_file(file);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  if (mode.unicode) _setmode(fd, encoding == StreamEncoding::kUtf8 ? _O_U8TEXT : _O_U16TEXT);
  const wchar_t* letters = mode.how == TextOpen::kRead ? (mode.update ? L"r+" : L"r")
                           : mode.how == TextOpen::kWrite ? (mode.update ? L"w+" : L"w")
                                                          : (mode.update ? L"a+" : L"a");
  FILE* stream = _wfdopen(fd, letters);
  if (!stream) {
    _close(fd);  // closes the handle too
    if (error) *error = FsError::kOther;
  }
  return stream;
}

bool close_text_stream(FILE* stream) noexcept { return stream && fclose(stream) == 0; }

bool stream_at_end(FILE* stream) noexcept { return feof(stream) != 0; }
bool stream_failed(FILE* stream) noexcept { return ferror(stream) != 0; }

namespace {

char* get_line(char* buffer, int capacity, FILE* stream) noexcept { return fgets(buffer, capacity, stream); }
WCHAR* get_line(WCHAR* buffer, int capacity, FILE* stream) noexcept { return fgetws(buffer, capacity, stream); }

// fgets / fgetws with the Windows runtime's results where runtimes differ: a
// capacity of 1 gives the empty text, and a read from a stream opened for
// writing only fails and sets the error indicator (Wine's runtime leaves the
// indicator clear).
template <class C>
C* read_line_of(FILE* stream, C* buffer, int capacity, size_t* length) noexcept {
  if (!stream || !buffer || capacity < 1) return nullptr;
  if (capacity == 1) {
    buffer[0] = 0;
  } else if (!(stream->_flag & (_IOREAD | _IORW))) {
    stream->_flag |= _IOERR;
    return nullptr;
  } else if (!get_line(buffer, capacity, stream)) {
    return nullptr;
  }
  if (length) *length = text_length(buffer);
  return buffer;
}

}  // namespace

char* read_line(FILE* stream, bool unicode, char* buffer, int capacity, size_t* length) noexcept {
  return unicode ? nullptr : read_line_of(stream, buffer, capacity, length);
}

WCHAR* read_line(FILE* stream, bool unicode, WCHAR* buffer, int capacity, size_t* length) noexcept {
  return read_line_of(stream, buffer, capacity, length);
}

bool write_text(FILE* stream, bool unicode, const char* text, size_t length) noexcept {
  return stream && text && !unicode && fputs(text, stream) >= 0;
}

bool write_text(FILE* stream, bool unicode, const WCHAR* text, size_t length) noexcept {
  if (!stream || !text) return false;
  if (unicode) return fputws(text, stream) != WEOF;
  // Wide text on a narrow stream: units up to 0xFF are bytes, any other fails
  // and sets the stream's error indicator.
  for (size_t i = 0; i < length; ++i) {
    const unsigned u = static_cast<unsigned short>(text[i]);
    if (u > 0xFF) {
      stream->_flag |= _IOERR;
      return false;
    }
    if (fputc(static_cast<int>(u), stream) == EOF) return false;
  }
  return true;
}

}  // namespace qz::os
