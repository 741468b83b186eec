// Taking a path apart: drive number, drive name, folder, file name, extension,
// the path without its extension, and all pieces at once. Each piece goes into
// the caller's buffer bounded by its capacity; a piece that does not fit is
// refused whole (the buffer holds the empty text and the length is 0).
#pragma once

#include <climits>
#include <cstdint>

#include "paths/path_text.h"
#include "strings/counting_copy.h"

namespace qz {

// The code of a drive character: a narrow byte counts as signed, a wide unit as
// unsigned.
inline int code_of(char c) noexcept { return static_cast<signed char>(c); }
inline int code_of(WCHAR c) noexcept { return static_cast<uint16_t>(c); }

// Drive number of a path whose second character is a colon: the upper-case
// code of its first character minus 0x40 (A gives 1, Z 26, whatever stands
// there); -1 for a null or empty path or no colon in second place. Upper case
// is the ASCII letters' only: nothing else names a drive.
template <class C>
int drive_number(const C* path) noexcept {
  if (is_empty(path) || path[1] != C(':')) return -1;
  int code = code_of(path[0]);
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  return code - 0x40;
}

// The text in front of the first colon outside double quotes, the quotes
// dropped; -1 (buffer empty) for a null or empty path or one without a colon.
template <class C>
int drive_name(const C* path, C* buffer, int capacity) noexcept {
  clear(buffer, capacity);
  if (is_empty(path) || count_char(path, C(':')) == 0) return -1;
  const size_t length = scan_until(path, C(':'), LLONG_MAX, true, static_cast<C*>(nullptr)).copied;
  if (capacity <= 0 || length >= static_cast<size_t>(capacity)) return 0;
  scan_until(path, C(':'), LLONG_MAX, true, buffer);
  return static_cast<int>(length);
}

// The part in front of the last backslash (none: the empty text); the path
// must be shorter than capacity, else the empty text. -1, buffer untouched, for
// a null or empty path.
template <class C>
int directory_name(const C* path, C* buffer, int capacity) noexcept {
  if (is_empty(path)) return -1;
  clear(buffer, capacity);
  if (capacity <= 0 || text_length(path) >= static_cast<size_t>(capacity)) return 0;
  const size_t last = find_last(path, C('\\'));
  return copy_piece(buffer, capacity, path, last == kNotFound ? 0 : last);
}

// Everything after the last backslash or colon (none: the whole path); -1 for
// a null or empty path.
template <class C>
int file_name(const C* path, C* buffer, int capacity) noexcept {
  clear(buffer, capacity);
  if (is_empty(path)) return -1;
  const size_t last = find_last(path, C('\\'), C(':'));
  const size_t from = last == kNotFound ? 0 : last + 1;
  return copy_piece(buffer, capacity, path + from, text_length(path) - from);
}

// Everything after the last full stop of the whole path (none: the empty
// text); -1 for a null or empty path.
template <class C>
int file_extension(const C* path, C* buffer, int capacity) noexcept {
  clear(buffer, capacity);
  if (is_empty(path)) return -1;
  const size_t dot = find_last(path, C('.'));
  if (dot == kNotFound) return 0;
  return copy_piece(buffer, capacity, path + dot + 1, text_length(path) - dot - 1);
}

// The part in front of the last full stop (none: the empty text); -1 for a
// null or empty path.
template <class C>
int without_extension(const C* path, C* buffer, int capacity) noexcept {
  clear(buffer, capacity);
  if (is_empty(path)) return -1;
  const size_t dot = find_last(path, C('.'));
  return copy_piece(buffer, capacity, path, dot == kNotFound ? 0 : dot);
}

// All four pieces, each in a buffer of kMaxPath units:
//  - drive: the first two characters whatever they are (narrow: at most two
//    bytes, never half of a double-byte character);
//  - dir: from the end of the drive up to the last backslash, empty when that
//    backslash stands inside the drive or there is none;
//  - fname: after the last backslash (with none: after the last colon, else
//    from the start) up to the last full stop when it stands there, else to
//    the end;
//  - ext: after the last full stop of the whole path.
template <class C>
void split_path(const C* path, C* drive, C* dir, C* fname, C* ext) noexcept {
  clear(drive, kMaxPath);
  clear(dir, kMaxPath);
  clear(fname, kMaxPath);
  clear(ext, kMaxPath);
  if (is_empty(path)) return;
  const size_t length = text_length(path);

  size_t drive_end = 0;
  while (path[drive_end] && drive_end + char_units(path + drive_end) <= 2)
    drive_end += char_units(path + drive_end);
  copy_piece(drive, kMaxPath, path, drive_end);

  const size_t backslash = find_last(path, C('\\'));
  size_t name = 0;
  if (backslash != kNotFound) {
    name = backslash + 1;
    if (backslash > drive_end) copy_piece(dir, kMaxPath, path + drive_end, backslash - drive_end);
  } else {
    const size_t colon = find_last(path, C(':'));
    if (colon != kNotFound) name = colon + 1;
  }

  const size_t dot = find_last(path, C('.'));
  const size_t name_end = dot != kNotFound && dot >= name ? dot : length;
  copy_piece(fname, kMaxPath, path + name, name_end - name);
  if (dot != kNotFound) copy_piece(ext, kMaxPath, path + dot + 1, length - dot - 1);
}

}  // namespace qz
