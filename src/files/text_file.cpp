// Text files in Shift-JIS (encoding 0) or UTF-16 (encoding 1), read and written
// a line at a time through the narrow or the wide functions in any pairing; a
// line is converted between the caller's width and the file's encoding on the
// way. The record holds the encoding and the platform's text stream's FILE,
// and behind them the stream itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "files/file_path.h"
#include "files/text_file.h"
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

// The record handed to the caller, with the library's own state behind its
// public fields: the caller's pointer is the address of `file`, the first
// member. The record must not be copied (the header says so).
struct TextFileRecord {
  QZ_TEXTFILE file;
  os::TextStream* stream;
  // The second byte of a Shift-JIS character that a narrow read of capacity 2
  // could only give out half of; the next narrow read starts with it. A wide
  // read or QZ_TextFileSeek drops it (a caller's own fseek on the stream does
  // not reach it).
  int held_byte;
};
static_assert(std::is_standard_layout_v<TextFileRecord>, "the public fields come first");

TextFileRecord* record_of(QZ_TEXTFILE* file) noexcept { return reinterpret_cast<TextFileRecord*>(file); }

template <class C>
QZ_TEXTFILE* open_text_file(const C* path, const C* mode, DWORD encoding, os::FsError* error = nullptr) noexcept {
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
  os::TextStream* stream = os::open_text_stream(wide, stream_mode, error);
  if (stream == nullptr) return nullptr;
  TextFileRecord* record = allocate_array<TextFileRecord>(1);
  if (record == nullptr) {
    os::close_text_stream(stream);
    return nullptr;
  }
  record->file.encoding = encoding;
  record->file.stream = os::stream_file(stream);
  record->stream = stream;
  record->held_byte = -1;
  return &record->file;
}

// Cuts the "\n" that ends a complete line; true when there was one.
template <class C>
bool cut_line_end(C* text, size_t* length) noexcept {
  if (*length == 0 || text[*length - 1] != C('\n')) return false;
  text[--*length] = 0;
  return true;
}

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

// The result of every read: 1 when the call delivered text (a line, a piece of
// one, or an empty line) and the stream shows no error, even when the read met
// the end of the file; else 0 with the empty text, so that a loop while the
// result is 1 sees every line once. The end-of-file indicator is the stream's:
// the call after the last line returns 0 with it set.
template <class C>
int read_result(TextFileRecord* record, C* buffer, bool delivered) noexcept {
  if (delivered && !os::stream_failed(record->stream)) return 1;
  buffer[0] = 0;
  return 0;
}

// A line in the caller's width, read as it is stored: straight into the buffer.
template <class C>
int read_straight(TextFileRecord* record, C* buffer, int capacity) noexcept {
  size_t length = 0;
  const bool delivered = os::read_line(record->stream, buffer, capacity, &length) != nullptr;
  if (delivered) cut_line_end(buffer, &length);
  return read_result(record, buffer, delivered);
}

// QZ_TextFileGetsW on a Shift-JIS file: a narrow piece of capacity - 1 bytes
// of whole characters (the stream keeps them whole), converted; each byte gives
// at most one unit, so it always fits. A capacity of 2 holds one character of
// either size: a lead byte read alone fetches its second byte too.
int read_converted(TextFileRecord* record, WCHAR* buffer, int capacity) noexcept {
  WorkText<char> piece(capacity == 2 ? 3 : static_cast<size_t>(capacity));
  if (piece.get() == nullptr) return read_result(record, buffer, false);
  char* text = piece.get();
  size_t length = 0;
  const bool delivered = os::read_line(record->stream, text, capacity, &length) != nullptr;
  if (delivered && capacity == 2 && is_lead_byte(static_cast<unsigned char>(text[0]))) {
    size_t more = 0;
    if (os::read_line(record->stream, text + 1, 2, &more)) length += more;
  }
  if (!delivered) return read_result(record, buffer, false);
  cut_line_end(text, &length);
  const size_t room = static_cast<size_t>(capacity) - 1;
  size_t units;
  if (length <= room) {
    // Each byte gives at most one unit. (The decoder without a room check:
    // a third fewer instructions on lines of prose than the checked one.)
    units = sjis_decode(text, length, buffer);
  } else {
    // Two bytes read at a capacity of 2: a lead byte before a NUL gives two
    // units, and the NUL goes back for the next read.
    const Cp932Result converted = convert_sjis_to_utf16(text, length, buffer, room, OnProblem::kReplace);
    if (converted.read < length) os::unread_unit(record->stream, static_cast<unsigned char>(text[length - 1]));
    units = converted.written;
  }
  std::fill(buffer + units, buffer + capacity, WCHAR(0));
  return read_result(record, buffer, true);
}

// QZ_TextFileGetsA on a UTF-16 file: the longest run of whole characters whose
// Shift-JIS form fits in capacity - 1 bytes; the rest stays in the stream.
// Each unit takes at most two bytes, so half the room left is read at a time,
// and the last byte of room by a read of a single unit, which goes back to the
// stream when its form needs two bytes. A capacity of 2 gives such a
// character's two bytes in two calls.
int read_converted(TextFileRecord* record, char* buffer, int capacity) noexcept {
  const size_t room = static_cast<size_t>(capacity) - 1;
  WorkText<WCHAR> piece(room / 2 + 2);
  if (piece.get() == nullptr) return read_result(record, buffer, false);
  size_t written = 0;
  bool delivered = false;
  if (record->held_byte >= 0) {
    buffer[written++] = static_cast<char>(record->held_byte);
    record->held_byte = -1;
    delivered = true;
  }
  for (bool line_end = false; written < room && !line_end;) {
    const size_t left = room - written;
    const size_t want = left >= 2 ? left / 2 : 1;
    size_t length = 0;
    if (!os::read_line(record->stream, piece.get(), static_cast<int>(want) + 1, &length)) break;
    delivered = true;
    line_end = cut_line_end(piece.get(), &length);
    const Cp932Result converted =
        convert_utf16_to_sjis(piece.get(), length, buffer + written, left, OnProblem::kReplace);
    written += converted.written;
    if (converted.read < length) {
      // One unit whose form takes two bytes, with one byte of room left.
      if (written == 0) {
        char pair[2];
        convert_utf16_to_sjis(piece.get(), 1, pair, 2, OnProblem::kReplace);
        buffer[written++] = pair[0];
        record->held_byte = static_cast<unsigned char>(pair[1]);
      } else {
        os::unread_unit(record->stream, piece.get()[0]);
      }
      break;
    }
  }
  std::fill(buffer + written, buffer + capacity, char(0));
  return read_result(record, buffer, delivered);
}

template <class C>
int get_line(QZ_TEXTFILE* file, C* buffer, int capacity) noexcept {
  if (file == nullptr || file->stream == nullptr || buffer == nullptr || capacity < 1) return 0;
  TextFileRecord* record = record_of(file);
  // A capacity of 1 holds no character; an error is sticky until cleared. No
  // text is taken from the file then.
  if (capacity < 2 || os::stream_failed(record->stream)) return read_result(record, buffer, false);
  const bool utf16 = file_is_utf16<C>(file->encoding);
  if constexpr (sizeof(C) == 1) {
    return utf16 ? read_converted(record, buffer, capacity) : read_straight(record, buffer, capacity);
  } else {
    record->held_byte = -1;  // half a Shift-JIS character means nothing to a wide read
    return utf16 ? read_straight(record, buffer, capacity) : read_converted(record, buffer, capacity);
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
// 1 when both were written and the stream shows no error.
template <class C>
int write_line(TextFileRecord* record, const C* text, size_t length) noexcept {
  static constexpr auto kLineEnd = literal<C>("\n");
  const bool written =
      os::write_text(record->stream, text, length) && os::write_text(record->stream, kLineEnd.text, 1);
  return written && !os::stream_failed(record->stream) ? 1 : 0;
}

int put_line(QZ_TEXTFILE* file, const WCHAR* text) noexcept {
  if (file == nullptr || file->stream == nullptr || text == nullptr) return 0;
  TextFileRecord* record = record_of(file);
  const size_t length = line_length(text);
  if (file_is_utf16<WCHAR>(file->encoding)) return write_line(record, text, length);
  // Shift-JIS takes at most two bytes per unit, so the text always fits.
  WorkText<char> narrow(2 * length + 2);
  if (narrow.get() == nullptr) return 0;
  const size_t bytes = sjis_encode(text, length, narrow.get());
  narrow.get()[bytes] = 0;
  return write_line(record, static_cast<const char*>(narrow.get()), text_length(narrow.get()));
}

int put_line(QZ_TEXTFILE* file, const char* text) noexcept {
  if (file == nullptr || file->stream == nullptr || text == nullptr) return 0;
  TextFileRecord* record = record_of(file);
  const size_t length = line_length(text);
  if (!file_is_utf16<char>(file->encoding)) return write_line(record, text, length);
  // Each Shift-JIS byte gives at most one unit, so the text always fits.
  WorkText<WCHAR> wide(length + 2);
  if (wide.get() == nullptr) return 0;
  const size_t units = sjis_decode(text, length, wide.get());
  wide.get()[units] = 0;
  return write_line(record, static_cast<const WCHAR*>(wide.get()), text_length(wide.get()));
}

}  // namespace

QZ_TEXTFILE* text_file_open(const char* path, const char* mode, DWORD encoding, os::FsError* error) noexcept {
  return open_text_file(path, mode, encoding, error);
}
QZ_TEXTFILE* text_file_open(const WCHAR* path, const WCHAR* mode, DWORD encoding, os::FsError* error) noexcept {
  return open_text_file(path, mode, encoding, error);
}

int text_file_put_line(QZ_TEXTFILE* file, const char* text) noexcept { return put_line(file, text); }
int text_file_put_line(QZ_TEXTFILE* file, const WCHAR* text) noexcept { return put_line(file, text); }

bool text_file_flush(QZ_TEXTFILE* file) noexcept { return std::fflush(file->stream) == 0; }

bool text_file_cut_back(QZ_TEXTFILE* file) noexcept {
  os::TextStream* stream = record_of(file)->stream;
  return os::cut_text_stream(stream, os::stream_size_at_open(stream));
}

void text_file_close(QZ_TEXTFILE* file) noexcept {
  if (file == nullptr) return;
  TextFileRecord* record = record_of(file);
  os::close_text_stream(record->stream);
  release(record);
}

}  // namespace qz

extern "C" {

QZ_API QZ_TEXTFILE* QZ_TextFileOpenA(const char* path, const char* mode, DWORD encoding) {
  return qz::open_text_file(path, mode, encoding);
}
QZ_API QZ_TEXTFILE* QZ_TextFileOpenW(const WCHAR* path, const WCHAR* mode, DWORD encoding) {
  return qz::open_text_file(path, mode, encoding);
}

QZ_API void QZ_TextFileClose(QZ_TEXTFILE* file) { qz::text_file_close(file); }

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
  qz::record_of(file)->held_byte = -1;
  return std::fseek(file->stream, offset, origin) == 0 ? 1 : 0;
}

// The caller may now use the stream itself; the line reads honour what it
// pushes back with ungetc from here on.
QZ_API FILE* QZ_TextFileHandle(QZ_TEXTFILE* file) {
  if (file == nullptr || file->stream == nullptr) return nullptr;
  return qz::os::hand_out_file(qz::record_of(file)->stream);
}

}  // extern "C"
