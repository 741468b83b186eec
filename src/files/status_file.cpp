// The status channel: a small file that holds one current value (a text in
// Shift-JIS or a block of bytes) and nothing else, shared by every process that
// opens the same folder and name.
#include <cstring>

#include "files/status_channel.h"
#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "platform/os.h"
#include "runtime/bounded.h"

namespace qz {

bool status_path_to_wide(const char* path, WCHAR* wide) noexcept {
  return sjis_to_utf16(path, wide, kMaxPath) > 0;
}

bool read_value(QZ_STATUSFILE* status, void* buffer, size_t size, size_t* done) noexcept {
  const os::FileHandle file = status_handle(status);
  *done = 0;
  return os::seek_file(file, 0, os::Whence::kBegin) && os::read_file(file, buffer, size, done);
}

ShiftJisCopy::ShiftJisCopy(const WCHAR* text) noexcept {
  const size_t length = text_length(text);
  if (length > (0x7FFFFFFF - 2) / 2) return;
  const int size = static_cast<int>(2 * length + 2);
  bytes_ = allocate_array<char>(static_cast<size_t>(size));
  if (bytes_ != nullptr) utf16_to_sjis(text, bytes_, size);
}

namespace {

// Interval between two attempts to delete the file while the other side holds it.
constexpr uint32_t kEndRetryMs = 500;

// The folder of the channel when the caller names none, in Shift-JIS.
bool default_folder(char* folder) noexcept {
  WCHAR wide[kMaxPath];
  switch (os::read_temp_folder(wide, kMaxPath)) {
    case os::EnvStatus::kSet:
      return utf16_to_sjis(wide, folder, kMaxPath) > 0;
    case os::EnvStatus::kNotSet:
      folder[0] = 0;
      return true;
    case os::EnvStatus::kTooLong:
      break;
  }
  return false;
}

QZ_STATUSFILE* create_status_file(const char* name, const char* folder) noexcept {
  if (name == nullptr) return nullptr;
  char folder_text[kMaxPath];
  if (folder != nullptr ? !copy_text(folder_text, kMaxPath, folder) : !default_folder(folder_text))
    return nullptr;
  char path[kMaxPath];
  static const char kBackslash[] = "\\";
  if (!copy_text(path, kMaxPath, folder_text) || !append_text(path, kMaxPath, kBackslash) ||
      !append_text(path, kMaxPath, name))
    return nullptr;
  WCHAR wide[kMaxPath];
  if (!status_path_to_wide(path, wide)) return nullptr;
  os::FileHandle file = os::open_status_file(wide);
  if (file == nullptr) return nullptr;
  StatusRecord* block = allocate_array<StatusRecord>(1);
  if (block == nullptr) {
    os::close_file(file);
    return nullptr;
  }
  QZ_STATUSFILE* status = &block->record;
  status->file = reinterpret_cast<HANDLE>(file);
  copy_text(status->path, kMaxPath, path);
  return status;
}

// Converts a wide argument of the create into Shift-JIS in 260 bytes; the empty
// text stays empty. False when the Shift-JIS form does not fit.
bool narrow_argument(const WCHAR* text, char* out) noexcept {
  return utf16_to_sjis(text, out, kMaxPath) > 0;
}

int end_status_file(QZ_STATUSFILE* status, int wait) noexcept {
  if (status == nullptr) return 0;
  // A close that fails has let go of the handle all the same (Linux always
  // releases the descriptor): the record stays, as the failure says, but
  // forgets the handle, so that a later end never closes it a second time;
  // that end deletes the file and releases the record, and reports 0 again.
  const bool had_file = status->file != nullptr;
  const bool closed = had_file && os::close_file(status_handle(status));
  status->file = nullptr;
  if (had_file && !closed) return 0;
  WCHAR wide[kMaxPath];
  if (status_path_to_wide(status->path, wide)) {
    if (wait) {
      // Retry while the other side holds the file; any other refusal (the
      // folder is read-only, the name is a folder) would never change, so it
      // ends the wait instead of blocking forever.
      for (;;) {
        if (!os::find_first_match(wide)) break;  // the file is gone
        os::FsError error = os::FsError::kNone;
        if (os::delete_file(wide, &error) || error != os::FsError::kSharingViolation) break;
        os::sleep_milliseconds(kEndRetryMs);
      }
    } else {
      os::delete_file(wide);
    }
  }
  StatusRecord* block = status_record(status);
  block->~StatusRecord();
  release(block);
  return closed ? 1 : 0;
}

// Cuts the value to length 0.
bool cut_value(os::FileHandle file) noexcept {
  return os::seek_file(file, 0, os::Whence::kBegin) && os::truncate_file(file);
}

// Replaces the value: cut to length 0, write it whole from offset 0, flush, and
// stamp the file so that a waiter's last-write test sees even a write that
// lands within the file system's time resolution of the previous one.
//
// Success only when each step succeeded. A cut that fails writes nothing (the
// new value would be read with the old one's tail). A write that stores only
// part of the value (a full disk), or whose flush fails, is cut back to the
// empty value, so that no reader takes a prefix for the value.
int write_value(QZ_STATUSFILE* status, const void* data, size_t size) noexcept {
  const os::FileHandle file = status_handle(status);
  if (!cut_value(file)) return 0;
  size_t done = 0;
  const bool written = os::write_file(file, data, size, &done) && done == size && os::flush_file(file);
  if (!written) cut_value(file);
  os::mark_written(file);
  return written ? 1 : 0;
}

// Terminates a value read into bytes[0..capacity) as a text of at most
// capacity - 1 bytes, without leaving the lead byte of a double-byte character
// whose second byte was cut off at its end.
void terminate_value(char* bytes, int capacity, size_t done) noexcept {
  const size_t last = static_cast<size_t>(capacity) - 1;
  const char cut = bytes[last];
  bytes[last] = 0;
  if (done < static_cast<size_t>(capacity) || last == 0) return;
  size_t start = 0;
  TextWalker<char> w(bytes);
  for (; !w.at_end(); w.next()) start = w.pos();
  if (w.pos() == last && start == last - 1) {
    const char pair[3] = {bytes[start], cut, 0};
    if (is_double_byte(pair)) bytes[start] = 0;
  }
}

int get_string(QZ_STATUSFILE* status, char* buffer, int capacity) noexcept {
  if (status == nullptr || buffer == nullptr || capacity <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  size_t done = 0;
  if (!read_value(status, buffer, static_cast<size_t>(capacity), &done)) return 0;
  terminate_value(buffer, capacity, done);
  return 1;
}

int get_string(QZ_STATUSFILE* status, WCHAR* buffer, int capacity) noexcept {
  if (status == nullptr || buffer == nullptr || capacity <= 0) return 0;
  ScopedBuffer<char> bytes(static_cast<size_t>(capacity) + 2);
  if (!bytes) return 0;
  size_t done = 0;
  if (!read_value(status, bytes.get(), static_cast<size_t>(capacity), &done)) return 0;
  terminate_value(bytes.get(), capacity, done);
  // The text, then zeros up to the capacity. Fewer than `capacity` bytes always
  // fit in `capacity` units.
  const int units = sjis_to_utf16(bytes.get(), buffer, capacity);
  for (int i = units > 0 ? units : 0; i < capacity; ++i) buffer[i] = 0;
  return 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API QZ_STATUSFILE* QZ_StatusCreateFileA(const char* name, const char* folder) {
  return qz::create_status_file(name, folder);
}

QZ_API QZ_STATUSFILE* QZ_StatusCreateFileW(const WCHAR* name, const WCHAR* folder) {
  if (name == nullptr) return nullptr;
  char narrow_name[qz::kMaxPath];
  char narrow_folder[qz::kMaxPath];
  if (!qz::narrow_argument(name, narrow_name)) return nullptr;
  if (folder != nullptr && !qz::narrow_argument(folder, narrow_folder)) return nullptr;
  return qz::create_status_file(narrow_name, folder != nullptr ? narrow_folder : nullptr);
}

QZ_API int QZ_StatusEndFile(QZ_STATUSFILE* status, int wait) { return qz::end_status_file(status, wait); }

QZ_API int QZ_StatusSetStringA(QZ_STATUSFILE* status, const char* text) {
  if (status == nullptr || text == nullptr) return 0;
  return qz::write_value(status, text, std::strlen(text));
}

QZ_API int QZ_StatusSetStringW(QZ_STATUSFILE* status, const WCHAR* text) {
  if (status == nullptr || text == nullptr) return 0;
  const qz::ShiftJisCopy bytes(text);
  if (bytes.get() == nullptr) return 0;
  return qz::write_value(status, bytes.get(), std::strlen(bytes.get()));
}

QZ_API int QZ_StatusSetData(QZ_STATUSFILE* status, const void* data, DWORD size) {
  if (status == nullptr || (data == nullptr && size != 0)) return 0;
  return qz::write_value(status, data, size);
}

QZ_API int QZ_StatusGetStringA(QZ_STATUSFILE* status, char* buffer, int capacity) {
  return qz::get_string(status, buffer, capacity);
}

QZ_API int QZ_StatusGetStringW(QZ_STATUSFILE* status, WCHAR* buffer, int capacity) {
  return qz::get_string(status, buffer, capacity);
}

QZ_API int QZ_StatusGetData(QZ_STATUSFILE* status, void* buffer, DWORD size) {
  if (status == nullptr || (buffer == nullptr && size != 0)) return 0;
  size_t done = 0;
  return qz::read_value(status, buffer, size, &done) ? 1 : 0;
}

}  // extern "C"
