// Private to the Linux backend: what its files share. Everything here relies on
// glibc and Linux interfaces (open-file-description locks, statx, pwritev2,
// inotify, /proc/self), reached through the system-call table.
#pragma once

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"
#include "platform/linux/system_calls.h"
#include "qzutil.h"

namespace qz::os {

struct FileObject {
  int fd;
  // Last-write time last stamped by mark_written, in 100-ns units (0: none yet).
  uint64_t last_stamp;
};

// ---- Errors (errors.cpp): errno to FsError, in one place -------------------

// The FsError for an errno of a failed call.
FsError error_from_errno(int error) noexcept;
// The same for a call on `path`, where a missing file in an existing folder is
// kNotFound and a missing folder on the way kPathNotFound, as Windows tells them
// apart.
FsError path_error(int error, const char* path) noexcept;

inline void set_error(FsError* error, FsError value) noexcept {
  if (error) *error = value;
}

// ---- Paths (native_path.cpp) ------------------------------------------------

// A UTF-16 path as the UTF-8 bytes the file system takes, with the backslash and
// the slash both taken as the folder separator ('/'). The conversion is the
// runtime codec's reversible one: a unit U+DC80-U+DCFF stands for the byte
// 0x80-0xFF of a name that is not UTF-8 (as the wildcard search reads such
// names), and any other lone surrogate takes its three-byte form, so every
// UTF-16 name has its own UTF-8 name and every name found can be opened again.
// ok() is false for a null or empty path and for one whose UTF-8 form does not
// fit in PATH_MAX bytes.
class NativePath {
 public:
  explicit NativePath(const WCHAR* path) noexcept;
  bool ok() const noexcept { return ok_; }
  bool empty() const noexcept { return empty_; }
  const char* get() const noexcept { return text_; }
  // The error an open reports for a path that is not ok().
  FsError error() const noexcept { return empty_ ? FsError::kPathNotFound : FsError::kInvalid; }

 private:
  char text_[PATH_MAX];
  bool ok_ = false;
  bool empty_ = true;
};

// ---- Sharing (share_locks.cpp) ----------------------------------------------

// Checks a new handle's access and sharing (FileAccess, FileShare bits) against
// every handle open on the file and, when they agree, records its own on fd:
// kNone then. kSharingViolation on a conflict, kOther when a lock call failed
// by itself (the sharing could not be checked); no lock is left behind. can_lock
// is false for a descriptor that cannot take shared locks (opened write-only):
// it is checked but not recorded.
FsError claim_sharing(int fd, unsigned access, unsigned share, bool can_lock) noexcept;

// Deletes path, the file open as fd (for reading), unless a handle that did
// not share deletion holds it (kSharingViolation then; kOther when a lock call
// failed by itself). True when it was deleted; *error tells why not.
bool unlink_unless_held(int fd, const char* path, FsError* error) noexcept;

// ---- File operations (file_operations.cpp) ----------------------------------

// Writes at the end of the file, wherever the position is, and leaves the
// position after what was written: a seek to the end and a write, in one system
// call where the kernel can append by request. *done receives the bytes
// written, also on failure.
bool append_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept;

}  // namespace qz::os
