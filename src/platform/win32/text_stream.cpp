// Text streams on Windows: the file opened with CreateFileW and the sharing the
// library promises (the runtime's own open does not refuse a second appending
// open under every runtime), the byte-order mark handled by the library, and the
// handle wrapped as a runtime stream in its text or Unicode mode. Only the
// runtime's public stream functions are used, so that the backend builds
// against msvcrt and the Universal CRT alike (FILE is opaque in the latter).
#include "platform/text_stream.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "frame/allocator.h"
#include "frame/text.h"
#include "platform/text_file_start.h"
#include "platform/win32/internal.h"

namespace qz::os {

struct TextStream {
  FILE* file = nullptr;
  bool unicode = false;
  // Opened for writing only: a read fails without reaching the runtime's
  // buffer logic, whose answer differs between runtimes.
  bool write_only = false;
  uint64_t size_at_open = 0;  // appending: the file's length before the open wrote to it
};

TextStream* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error) noexcept {
  void* block = allocate(sizeof(TextStream));
  if (!block) {
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  TextStream* stream = new (block) TextStream;
  StreamEncoding encoding = StreamEncoding::kNarrow;
  FileHandle file = start_text_file(path, mode, &encoding, error,
                                    mode.how == TextOpen::kAppend ? &stream->size_at_open : nullptr);
  if (!file) {
    release(stream);
    return nullptr;
  }
  const bool read_only = mode.how == TextOpen::kRead && !mode.update;
  int flags = _O_TEXT;
  if (read_only) flags |= _O_RDONLY;
  if (mode.how == TextOpen::kAppend) flags |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (fd < 0) {
    close_file(file);
    release(stream);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  if (mode.unicode) _setmode(fd, encoding == StreamEncoding::kUtf8 ? _O_U8TEXT : _O_U16TEXT);
  const wchar_t* letters = mode.how == TextOpen::kRead ? (mode.update ? L"r+" : L"r")
                           : mode.how == TextOpen::kWrite ? (mode.update ? L"w+" : L"w")
                                                          : (mode.update ? L"a+" : L"a");
  stream->file = _wfdopen(fd, letters);
  if (!stream->file) {
    _close(fd);  // closes the handle too
    release(stream);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  stream->unicode = mode.unicode;
  stream->write_only = mode.how != TextOpen::kRead && !mode.update;
  return stream;
}

bool close_text_stream(TextStream* stream) noexcept {
  if (!stream) return false;
  const bool ok = fclose(stream->file) == 0;
  release(stream);
  return ok;
}

FILE* stream_file(const TextStream* stream) noexcept { return stream->file; }
FILE* hand_out_file(TextStream* stream) noexcept { return stream->file; }
bool stream_at_end(const TextStream* stream) noexcept { return feof(stream->file) != 0; }
bool stream_failed(const TextStream* stream) noexcept { return ferror(stream->file) != 0; }

namespace {

char* get_line(char* buffer, int capacity, FILE* file) noexcept { return fgets(buffer, capacity, file); }
WCHAR* get_line(WCHAR* buffer, int capacity, FILE* file) noexcept { return fgetws(buffer, capacity, file); }

// True when the last byte of text[0, length) is the lead byte of a character
// whose second byte is not in the text: the text is walked from its start, a
// lead byte taking the byte after it.
bool ends_inside_character(const char* text, size_t length) noexcept {
  size_t i = 0;
  while (i + 1 < length) i += is_lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  return i + 1 == length && is_lead_byte(static_cast<unsigned char>(text[i]));
}

// A narrow line of whole characters. The runtime guarantees one unit of
// push-back only, so the read takes one byte less than fits, then the last
// byte by itself: the second byte of a character cut by the first read is
// always taken, and a lead byte that would end the piece goes back.
char* read_whole_characters(FILE* file, char* buffer, int capacity) noexcept {
  if (!fgets(buffer, capacity - 1, file)) return nullptr;
  size_t length = text_length(buffer);
  if (length + 2 == static_cast<size_t>(capacity) && buffer[length - 1] != '\n') {
    const int next = fgetc(file);
    if (next != EOF) {
      if (ends_inside_character(buffer, length) || !is_lead_byte(static_cast<unsigned char>(next))) {
        buffer[length++] = static_cast<char>(next);
        buffer[length] = 0;
      } else {
        ungetc(next, file);
      }
    }
  }
  return buffer;
}

// fgets / fgetws with the Windows runtime's results where runtimes differ. A
// read from a stream opened for writing only asks the runtime for a unit,
// which sets the error indicator under Windows' runtimes (Wine's leaves it
// clear), and fails.
template <class C>
C* read_line_of(TextStream* stream, C* buffer, int capacity, size_t* length) noexcept {
  if (!stream || !buffer || capacity < 2) return nullptr;
  FILE* file = stream->file;
  if (stream->write_only) {
    fgetc(file);
    return nullptr;
  }
  if (feof(file)) return nullptr;
  C* got;
  if constexpr (sizeof(C) == 1) {
    got = capacity >= 3 ? read_whole_characters(file, buffer, capacity) : get_line(buffer, capacity, file);
  } else {
    got = get_line(buffer, capacity, file);
  }
  if (!got) return nullptr;
  if (length) *length = text_length(buffer);
  return buffer;
}

}  // namespace

char* read_line(TextStream* stream, char* buffer, int capacity, size_t* length) noexcept {
  return stream && stream->unicode ? nullptr : read_line_of(stream, buffer, capacity, length);
}

WCHAR* read_line(TextStream* stream, WCHAR* buffer, int capacity, size_t* length) noexcept {
  return read_line_of(stream, buffer, capacity, length);
}

void unread_unit(TextStream* stream, WCHAR unit) noexcept {
  if (stream->unicode) {
    ungetwc(static_cast<wint_t>(unit), stream->file);
  } else {
    ungetc(static_cast<unsigned char>(unit), stream->file);
  }
}

uint64_t stream_size_at_open(const TextStream* stream) noexcept { return stream->size_at_open; }

bool cut_text_stream(TextStream* stream, uint64_t size) noexcept {
  // The runtime empties its buffer after a flush whether the write worked or
  // not, so nothing it held reaches the file after the cut.
  fflush(stream->file);
  const intptr_t handle = _get_osfhandle(_fileno(stream->file));
  if (handle == -1) return false;
  const FileHandle file = reinterpret_cast<FileHandle>(handle);
  return seek_file(file, static_cast<int64_t>(size), Whence::kBegin) && truncate_file(file);
}

bool write_text(TextStream* stream, const char* text, size_t length) noexcept {
  return stream && text && !stream->unicode && fputs(text, stream->file) >= 0;
}

bool write_text(TextStream* stream, const WCHAR* text, size_t length) noexcept {
  if (!stream || !text) return false;
  if (stream->unicode) return fputws(text, stream->file) != WEOF;
  // Wide text on a narrow stream: units up to 0xFF are bytes, any other fails
  // (the caller reports the failure; the runtime offers no public way to set
  // the stream's error indicator for it).
  for (size_t i = 0; i < length; ++i) {
    const unsigned u = static_cast<unsigned short>(text[i]);
    if (u > 0xFF || fputc(static_cast<int>(u), stream->file) == EOF) return false;
  }
  return true;
}

}  // namespace qz::os
