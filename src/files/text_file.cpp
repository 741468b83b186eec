// Text files in Shift-JIS (encoding 0) or UTF-16 (encoding 1), read and written
// a line at a time through the narrow or the wide functions in any pairing; a
// line is converted between the caller's width and the file's encoding on the
// way. The record holds the encoding and the platform's text stream.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/file_path.h"
#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "platform/os.h"
#include "runtime/bounded.h"
#include "runtime/literal.h"

namespace qz {
namespace {

constexpr int kModeCapacity = 32;

// The suffix of a Unicode stream's open mode.
template <class C>
constexpr auto kUnicodeMode = literal<C>(",ccs=UNICODE");

// The open takes encoding 1 as UTF-16 and every other value as Shift-JIS; so
// does the wide line of functions. The narrow ones take every value but 0 as
// UTF-16: only 0 and 1 mean the same to all.
bool opens_unicode(DWORD encoding) noexcept { return encoding == 1; }
template <class C>
bool file_is_utf16(DWORD encoding) noexcept;
template <>
bool file_is_utf16<WCHAR>(DWORD encoding) noexcept { return encoding == 1; }
template <>
bool file_is_utf16<char>(DWORD encoding) noexcept { return encoding != 0; }

// True for the runtime's mode letters that change nothing here: N (not
// inherited: no handle of the library is), c and n (commit on flush or not),
// S and R (caching hints).
template <class C>
bool is_neutral_mode_letter(C c) noexcept {
  return c == C('N') || c == C('c') || c == C('n') || c == C('S') || c == C('R');
}

// Reads a runtime open mode: an access letter (r, w or a), then '+' and the
// text-mode letter 't' once each and any neutral letters, in any order, then
// ",ccs=UNICODE" for a Unicode stream. Anything else is refused.
template <class C>
bool parse_mode(const C* text, os::TextStreamMode* mode) noexcept {
  switch (text[0]) {
    case C('r'): mode->how = os::TextOpen::kRead; break;
    case C('w'): mode->how = os::TextOpen::kWrite; break;
    case C('a'): mode->how = os::TextOpen::kAppend; break;
    default: return false;
  }
  bool text_mode = false;
  const C* p = text + 1;
  for (; *p && *p != C(','); ++p) {
    if (*p == C('+') && !mode->update) {
      mode->update = true;
    } else if (*p == C('t') && !text_mode) {
      text_mode = true;
    } else if (!is_neutral_mode_letter(*p)) {
      return false;
    }
  }
  if (!text_mode) return false;
  if (*p == 0) return true;
  // Compared unit by unit with the terminator, so nothing past a shorter text is read.
  for (const C& expected : kUnicodeMode<C>.text)
    if (*p++ != expected) return false;
  mode->unicode = true;
  return true;
}

template <class C>
QZ_TEXTFILE* open_text_file(const C* path, const C* mode, DWORD encoding) noexcept {
  if (mode == nullptr) return nullptr;
  static constexpr auto kText = literal<C>("t");
  C mode_text[kModeCapacity];
  if (!copy_text(mode_text, kModeCapacity, mode) || !append_text(mode_text, kModeCapacity, kText.text)) {
    return nullptr;
  }
  if (opens_unicode(encoding) && !append_text(mode_text, kModeCapacity, kUnicodeMode<C>.text)) return nullptr;
  os::TextStreamMode stream_mode;
  WCHAR wide[kMaxPath];
  if (!parse_mode(mode_text, &stream_mode) || !wide_path(path, wide)) return nullptr;
  FILE* stream = os::open_text_stream(wide, stream_mode);
  if (stream == nullptr) return nullptr;
  QZ_TEXTFILE* file = allocate_array<QZ_TEXTFILE>(1);
  if (file == nullptr) {
    os::close_text_stream(stream);
    return nullptr;
  }
  file->encoding = encoding;
  file->stream = stream;
  return file;
}

bool stream_unicode(const QZ_TEXTFILE* file) noexcept { return opens_unicode(file->encoding); }

int flags_clear(const QZ_TEXTFILE* file) noexcept {
  return !os::stream_failed(file->stream) && !os::stream_at_end(file->stream) ? 1 : 0;
}

// Reads a line into text and replaces the "\n" that ends a complete line by
// the terminator; the empty text when nothing could be read. Returns the length
// of a piece of a longer line (one that ends without "\n"), else 0.
template <class C>
size_t read_and_cut(QZ_TEXTFILE* file, C* text, int capacity) noexcept {
  size_t length = 0;
  if (!os::read_line(file->stream, stream_unicode(file), text, capacity, &length)) {
    text[0] = 0;
    return 0;
  }
  if (length > 0 && text[length - 1] == C('\n')) {
    text[length - 1] = 0;
    return 0;
  }
  return length;
}

// A piece of a Shift-JIS line that ends in a lead byte whose trail byte is
// still in the file gives that byte back to the stream, so that the next read
// converts the character whole instead of two halves. A piece of one byte keeps
// it (a capacity of 2 holds no double-byte character).
void keep_last_character_whole(FILE* stream, char* piece, size_t length) noexcept {
  if (length < 2) return;
  const char* last = piece;
  for (TextWalker<char> at(piece); !at.at_end(); at.next()) last = at.ptr();
  const unsigned char byte = static_cast<unsigned char>(*last);
  if (last == piece + length - 1 && is_lead_byte(byte) && std::ungetc(byte, stream) != EOF) piece[length - 1] = 0;
}
void keep_last_character_whole(FILE*, WCHAR*, size_t) noexcept {}

// A working text of `count` units: on the stack when it is short, else from
// the library's heap (null when that fails).
template <class T>
class WorkText {
 public:
  static constexpr size_t kOnStack = 4096;
  explicit WorkText(size_t count) noexcept
      : heap_(count > kOnStack ? allocate_array<T>(count) : nullptr), text_(count > kOnStack ? heap_ : stack_) {}
  ~WorkText() { release(heap_); }
  WorkText(const WorkText&) = delete;
  WorkText& operator=(const WorkText&) = delete;
  T* get() const noexcept { return text_; }

 private:
  T stack_[kOnStack];
  T* heap_;
  T* text_;
};

// A line in the caller's width, read as it is stored: straight into the buffer.
template <class C>
int read_straight(QZ_TEXTFILE* file, C* buffer, int capacity) noexcept {
  read_and_cut(file, buffer, capacity);
  return flags_clear(file);
}

// The conversions of the character-code exports: the converted text, then
// zeros up to the capacity (all zeros when it does not fit). A Shift-JIS line of
// fewer than `capacity` bytes always fits in `capacity` units.
void convert(const char* text, WCHAR* buffer, int capacity) noexcept {
  const size_t units = sjis_decode(text, std::strlen(text), buffer);
  std::fill(buffer + units, buffer + capacity, WCHAR(0));
}
void convert(const WCHAR* text, char* buffer, int capacity) noexcept { QZ_UNICODE2SJIS(text, buffer, capacity); }

// A line read in the file's width into a temporary of `capacity` units, then
// converted into the buffer only when the stream shows neither an error nor
// its end; otherwise the buffer keeps what it held.
template <class Stored, class C>
int read_converted(QZ_TEXTFILE* file, C* buffer, int capacity) noexcept {
  WorkText<Stored> line(static_cast<size_t>(capacity));
  if (line.get() == nullptr) return 0;
  const size_t piece = read_and_cut(file, line.get(), capacity);
  if (!flags_clear(file)) return 0;
  keep_last_character_whole(file->stream, line.get(), piece);
  convert(line.get(), buffer, capacity);
  return 1;
}

template <class C>
int get_line(QZ_TEXTFILE* file, C* buffer, int capacity) noexcept {
  if (file == nullptr || file->stream == nullptr || buffer == nullptr || capacity < 1) return 0;
  const bool utf16 = file_is_utf16<C>(file->encoding);
  if constexpr (sizeof(C) == 1) {
    return utf16 ? read_converted<WCHAR>(file, buffer, capacity) : read_straight(file, buffer, capacity);
  } else {
    return utf16 ? read_straight(file, buffer, capacity) : read_converted<char>(file, buffer, capacity);
  }
}

// Length of a text to write: the C library's strlen for narrow texts.
size_t line_length(const char* text) noexcept { return std::strlen(text); }
size_t line_length(const WCHAR* text) noexcept {
  const WCHAR* p = text;
  for (;; p += 4) {
    if (!p[0]) return static_cast<size_t>(p - text);
    if (!p[1]) return static_cast<size_t>(p - text) + 1;
    if (!p[2]) return static_cast<size_t>(p - text) + 2;
    if (!p[3]) return static_cast<size_t>(p - text) + 3;
  }
}

// Writes text and "\n" in the stream's width: the bytes of one fputs of both.
template <class C>
int write_line(QZ_TEXTFILE* file, const C* text, size_t length) noexcept {
  static constexpr auto kLineEnd = literal<C>("\n");
  const bool unicode = stream_unicode(file);
  if (os::write_text(file->stream, unicode, text, length)) os::write_text(file->stream, unicode, kLineEnd.text, 1);
  return os::stream_failed(file->stream) ? 0 : 1;
}

int put_line(QZ_TEXTFILE* file, const WCHAR* text) noexcept {
  if (file == nullptr || file->stream == nullptr || text == nullptr) return 0;
  const size_t length = line_length(text);
  if (file_is_utf16<WCHAR>(file->encoding)) return write_line(file, text, length);
  // Shift-JIS takes at most two bytes per unit, so the text always fits.
  WorkText<char> narrow(2 * length + 2);
  if (narrow.get() == nullptr) return 0;
  const size_t bytes = sjis_encode(text, length, narrow.get());
  narrow.get()[bytes] = 0;
  return write_line(file, static_cast<const char*>(narrow.get()), text_length(narrow.get()));
}

int put_line(QZ_TEXTFILE* file, const char* text) noexcept {
  if (file == nullptr || file->stream == nullptr || text == nullptr) return 0;
  const size_t length = line_length(text);
  if (!file_is_utf16<char>(file->encoding)) return write_line(file, text, length);
  // Each Shift-JIS byte gives at most one unit, so the text always fits.
  WorkText<WCHAR> wide(length + 2);
  if (wide.get() == nullptr) return 0;
  const size_t units = sjis_decode(text, length, wide.get());
  wide.get()[units] = 0;
  return write_line(file, static_cast<const WCHAR*>(wide.get()), text_length(wide.get()));
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API QZ_TEXTFILE* QZ_TextFileOpenA(const char* path, const char* mode, DWORD encoding) {
  return qz::open_text_file(path, mode, encoding);
}
QZ_API QZ_TEXTFILE* QZ_TextFileOpenW(const WCHAR* path, const WCHAR* mode, DWORD encoding) {
  return qz::open_text_file(path, mode, encoding);
}

QZ_API void QZ_TextFileClose(QZ_TEXTFILE* file) {
  if (file == nullptr) return;
  if (file->stream != nullptr) qz::os::close_text_stream(file->stream);
  qz::release(file);
}

QZ_API int QZ_TextFileGetsA(QZ_TEXTFILE* file, char* buffer, int capacity) {
  return qz::get_line(file, buffer, capacity);
}
QZ_API int QZ_TextFileGetsW(QZ_TEXTFILE* file, WCHAR* buffer, int capacity) {
  return qz::get_line(file, buffer, capacity);
}

QZ_API int QZ_TextFilePutsA(QZ_TEXTFILE* file, const char* text) { return qz::put_line(file, text); }
QZ_API int QZ_TextFilePutsW(QZ_TEXTFILE* file, const WCHAR* text) { return qz::put_line(file, text); }

QZ_API int QZ_TextFileEof(QZ_TEXTFILE* file) {
  return file != nullptr && file->stream != nullptr && std::feof(file->stream) != 0 ? 1 : 0;
}

QZ_API int QZ_TextFileError(QZ_TEXTFILE* file) {
  return file != nullptr && file->stream != nullptr && std::ferror(file->stream) != 0 ? 1 : 0;
}

QZ_API int QZ_TextFileSeek(QZ_TEXTFILE* file, int offset, int origin) {
  if (file == nullptr || file->stream == nullptr) return 0;
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return 0;
  return std::fseek(file->stream, offset, origin) == 0 ? 1 : 0;
}

QZ_API FILE* QZ_TextFileHandle(QZ_TEXTFILE* file) { return file != nullptr ? file->stream : nullptr; }

}  // extern "C"
