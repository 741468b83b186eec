// The glibc side of Linux text streams: the FILE made with fopencookie over
// the stream's translation, so that a caller's fread, fwrite, fseek, ftell,
// ungetc and clearerr on it see the Windows text mode. Only public stdio is
// used (stdio_ext.h's __fpending included): glibc's FILE stays opaque.
//
// A stream that reads is unbuffered on glibc's side: each read glibc makes
// takes units through the cookie, ftell and fseek always reach the cookie's
// seek (glibc keeps no offset of its own for cookie streams), and the line
// reader takes the text of a line from the cookie's block. A stream that only
// writes lets glibc collect the untranslated text in the cookie's block; the
// cookie translates it on its way to the file, and ftell adds what the held
// text will grow by. A failed write is dropped with the call that failed, and
// glibc sets the FILE's error indicator for it, so that fflush tells the truth.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <stdio.h>
#include <stdio_ext.h>
#include <sys/single_threaded.h>

#include <cstring>
#include <new>

#include "frame/allocator.h"
#include "platform/linux/text_stream_cookie.h"

namespace qz::os {

namespace {

ssize_t cookie_read(void* cookie, char* buffer, size_t size) {
  TextStream* c = static_cast<TextStream*>(cookie);
  c->glibc_read = true;
  if (c->answer == Answer::kEnd) return 0;
  if (c->answer == Answer::kFailure) return -1;
  c->raw_eof = false;  // the file may have grown since
  size_t n = 0;
  while (n < size) {
    if (c->pending_byte >= 0) {
      buffer[n++] = static_cast<char>(c->pending_byte);
      c->pending_byte = -1;
      continue;
    }
    unsigned u = 0;
    const Next got = next_unit(c, &u);
    if (got == Next::kError) return n ? static_cast<ssize_t>(n) : -1;
    if (got == Next::kEnd) break;
    buffer[n++] = static_cast<char>(u & 0xFF);
    if (c->encoding != StreamEncoding::kNarrow) c->pending_byte = static_cast<int>(u >> 8);
  }
  return static_cast<ssize_t>(n);
}

// glibc sets the error indicator when less than `size` is taken.
ssize_t cookie_write(void* cookie, const char* buffer, size_t size) {
  TextStream* c = static_cast<TextStream*>(cookie);
  return write_units(c, reinterpret_cast<const unsigned char*>(buffer), size) ? static_cast<ssize_t>(size) : 0;
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  TextStream* c = static_cast<TextStream*>(cookie);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    int64_t at = 0;
    if (!seek_file(c->file, 0, Whence::kCurrent, &at)) return -1;
    base = at - static_cast<int64_t>(c->raw_end - c->raw_pos);
    if (*offset == 0) {
      // ftell: the position is reported, nothing moves. (glibc's own relative
      // moves before a flush are never 0.) A stream that only writes holds
      // untranslated text at the start of the cookie's block.
      const size_t held = c->readable ? 0 : __fpending(c->stream);
      *offset = static_cast<off64_t>(base + growth_in_file(c, c->raw, held));
      return 0;
    }
  } else if (whence == SEEK_END) {
    uint64_t size = 0;
    if (!file_size(c->file, &size)) return -1;
    base = static_cast<int64_t>(size);
  } else if (whence != SEEK_SET) {
    return -1;
  }
  const int64_t target = base + static_cast<int64_t>(*offset);
  if (target < 0) return -1;
  int64_t at = 0;
  if (!seek_file(c->file, target, Whence::kBegin, &at)) return -1;
  forget_read_ahead(c);
  *offset = static_cast<off64_t>(at);
  return 0;
}

void destroy(TextStream* c) noexcept {
  c->~TextStream();
  release(c);
}

int cookie_close(void* cookie) {
  TextStream* c = static_cast<TextStream*>(cookie);
  bool ok = finish_writing(c);
  ok = close_file(c->file) && ok;
  destroy(c);
  return ok ? 0 : -1;
}

template <class C>
C* read_line_of(TextStream* c, C* buffer, int capacity, size_t* length) noexcept {
  if (!c || !buffer || capacity < 2) return nullptr;
  if (!c->readable) {
    // glibc refuses the read of a stream that only writes, and sets the error
    // indicator.
    fgetc(c->stream);
    return nullptr;
  }
  return read_line_from_block(c, buffer, capacity, length);
}

}  // namespace

void set_indicator(TextStream* c, Answer answer) noexcept {
  c->answer = answer;
  getc_unlocked(c->stream);
  c->answer = Answer::kText;
}

TextStream* open_text_stream(const WCHAR* path, const TextStreamMode& mode, FsError* error) noexcept {
  void* block = allocate(sizeof(TextStream));
  if (!block) {
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  TextStream* c = new (block) TextStream;
  c->file = start_text_file(path, mode, &c->encoding, error,
                            mode.how == TextOpen::kAppend ? &c->size_at_open : nullptr);
  if (!c->file) {
    destroy(c);
    return nullptr;
  }
  c->unicode = mode.unicode;
  c->append = mode.how == TextOpen::kAppend;
  c->readable = mode.how == TextOpen::kRead || mode.update;
  const char* letters = mode.how == TextOpen::kRead ? (mode.update ? "r+" : "r")
                        : mode.how == TextOpen::kWrite ? (mode.update ? "w+" : "w")
                                                       : (mode.update ? "a+" : "a");
  cookie_io_functions_t functions;
  functions.read = cookie_read;
  functions.write = cookie_write;
  functions.seek = cookie_seek;
  functions.close = cookie_close;
  c->stream = fopencookie(c, letters, functions);
  if (!c->stream) {
    close_file(c->file);
    destroy(c);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  if (c->readable) {
    setvbuf(c->stream, nullptr, _IONBF, 0);
  } else {
    // glibc never frees a buffer it was given, nor touches it once the cookie
    // is closed, so the cookie's unused read block serves.
    setvbuf(c->stream, reinterpret_cast<char*>(c->raw), _IOFBF, sizeof c->raw);
  }
  return c;
}

bool close_text_stream(TextStream* stream) noexcept { return stream && fclose(stream->stream) == 0; }

FILE* stream_file(const TextStream* stream) noexcept { return stream->stream; }

FILE* hand_out_file(TextStream* stream) noexcept {
  stream->handed_out = true;
  return stream->stream;
}

bool stream_at_end(const TextStream* stream) noexcept {
  return (__libc_single_threaded ? feof_unlocked(stream->stream) : feof(stream->stream)) != 0;
}

bool stream_failed(const TextStream* stream) noexcept {
  return (__libc_single_threaded ? ferror_unlocked(stream->stream) : ferror(stream->stream)) != 0;
}

char* read_line(TextStream* stream, char* buffer, int capacity, size_t* length) noexcept {
  // Narrow reads of a Unicode stream are refused, as the runtime refuses them.
  if (stream && stream->unicode) return nullptr;
  return read_line_of(stream, buffer, capacity, length);
}

WCHAR* read_line(TextStream* stream, WCHAR* buffer, int capacity, size_t* length) noexcept {
  return read_line_of(stream, buffer, capacity, length);
}

uint64_t stream_size_at_open(const TextStream* stream) noexcept { return stream->size_at_open; }

bool cut_text_stream(TextStream* stream, uint64_t size) noexcept {
  // Nothing held may reach the file after the cut: glibc's buffer, half a
  // unit, a high surrogate the close would complete.
  __fpurge(stream->stream);
  stream->high_surrogate = 0;
  forget_read_ahead(stream);
  return seek_file(stream->file, static_cast<int64_t>(size), Whence::kBegin) && truncate_file(stream->file);
}

bool write_text(TextStream* stream, const char* text, size_t length) noexcept {
  // Narrow writes to a Unicode stream are refused, as the runtime refuses them.
  if (!stream || !text || stream->unicode) return false;
  FILE* file = stream->stream;
  return (__libc_single_threaded ? fwrite_unlocked(text, 1, length, file) : fwrite(text, 1, length, file)) == length;
}

bool write_text(TextStream* stream, const WCHAR* text, size_t length) noexcept {
  if (!stream || !text) return false;
  FILE* file = stream->stream;
  if (stream->unicode) {
    return (__libc_single_threaded ? fwrite_unlocked(text, sizeof(WCHAR), length, file)
                                   : fwrite(text, sizeof(WCHAR), length, file)) == length;
  }
  // Wide text on a narrow stream: units up to 0xFF are bytes, any other fails
  // (the caller reports the failure), as on Windows.
  flockfile(file);
  bool ok = true;
  for (size_t i = 0; ok && i < length; ++i) {
    const unsigned u = static_cast<uint16_t>(text[i]);
    ok = u <= 0xFF && putc_unlocked(static_cast<int>(u), file) != EOF;
  }
  funlockfile(file);
  return ok;
}

}  // namespace qz::os
