// Pieces shared by the status-channel functions (status_file.cpp,
// status_wait.cpp): the record and what the library keeps behind it, the
// record's file handle, the path in UTF-16, reading the value and the Shift-JIS
// form of a wide text.
#pragma once

#include <cstddef>
#include <type_traits>

#include "frame/allocator.h"
#include "platform/change_notification.h"
#include "platform/file_system.h"
#include "qzutil.h"
#include "runtime/limits.h"

namespace qz {

// The block a status create allocates: the caller's record first, then the
// change notification that the waits on this record keep from one call to the
// next. The caller only ever sees the record (so it must not be copied).
struct StatusRecord {
  QZ_STATUSFILE record;
  os::ChangeNotification notification;
};
static_assert(std::is_standard_layout<StatusRecord>::value, "the record starts the block");

inline StatusRecord* status_record(QZ_STATUSFILE* status) noexcept {
  return reinterpret_cast<StatusRecord*>(status);
}

inline os::FileHandle status_handle(const QZ_STATUSFILE* status) noexcept {
  return reinterpret_cast<os::FileHandle>(status->file);
}

// Converts a Shift-JIS path of fewer than kMaxPath bytes into
// wide[kMaxPath] (each byte gives at most one unit, so it always
// fits); false for a text that does not.
bool status_path_to_wide(const char* path, WCHAR* wide) noexcept;

// Reads up to `size` bytes of the value from offset 0 with one read; *done gets
// the bytes read (0 when the position could not be set).
bool read_value(QZ_STATUSFILE* status, void* buffer, size_t size, size_t* done) noexcept;

// The Shift-JIS form of a wide text, in a working block of 2 × length + 2 bytes
// (room for the whole text, whatever it holds); get() is null when the block
// cannot be had or the text is too long for a 32-bit byte count.
class ShiftJisCopy {
 public:
  explicit ShiftJisCopy(const WCHAR* text) noexcept;
  ~ShiftJisCopy() { release(bytes_); }
  ShiftJisCopy(const ShiftJisCopy&) = delete;
  ShiftJisCopy& operator=(const ShiftJisCopy&) = delete;
  const char* get() const noexcept { return bytes_; }

 private:
  char* bytes_ = nullptr;
};

}  // namespace qz
