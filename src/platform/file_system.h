// Files and folders with Windows semantics on every platform: opens with an
// access, a sharing mode and a creation disposition, where an open that
// conflicts with the access or sharing of an open handle fails; handles are not
// inherited by child processes. Paths are UTF-16; on Linux both the backslash
// and the slash separate folders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzutil.h"

namespace qz::os {

enum FileAccess : unsigned { kAccessRead = 1, kAccessWrite = 2 };
enum FileShare : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
enum class Disposition { kCreateNew, kCreateAlways, kOpenExisting, kOpenAlways, kTruncateExisting };
enum class FsError { kNone, kNotFound, kPathNotFound, kAccessDenied, kSharingViolation, kExists, kInvalid, kOther };
enum class Whence { kBegin, kCurrent, kEnd };

// An open file; null when invalid. Owned by the caller, closed with close_file.
struct FileObject;
using FileHandle = FileObject*;

// Opens (or creates) a file. Returns null on failure and sets *error if given.
FileHandle open_file(const WCHAR* path, unsigned access, unsigned share, Disposition disposition,
                     FsError* error = nullptr) noexcept;
bool close_file(FileHandle file) noexcept;
bool read_file(FileHandle file, void* data, size_t size, size_t* done) noexcept;
bool write_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept;
bool seek_file(FileHandle file, int64_t offset, Whence whence, int64_t* position = nullptr) noexcept;
// Cuts the file at the current position.
bool truncate_file(FileHandle file) noexcept;
bool flush_file(FileHandle file) noexcept;
bool file_size(FileHandle file, uint64_t* size) noexcept;
// Times as 100-ns counts since 1601-01-01 UTC; null pointers are skipped.
bool file_times(FileHandle file, uint64_t* creation, uint64_t* last_access, uint64_t* last_write) noexcept;
// Makes a write just done visible to a waiter that compares last-write times:
// the last-write time becomes strictly later than any it had before (coarse
// file-system clocks can leave two quick writes with one time).
bool mark_written(FileHandle file) noexcept;

// Opens the status file at path, creating it empty when missing: read and write
// access, shared for reading and writing with every other handle but not for
// deletion, created as a temporary file where the system knows the attribute.
// A symbolic link planted at the path is never followed (the open fails), nor
// is anything but a regular file opened. Null on failure. (status_open.cpp of
// each backend.)
FileHandle open_status_file(const WCHAR* path, FsError* error = nullptr) noexcept;

// Deletes a file; fails while a handle that did not allow deletion holds it.
bool delete_file(const WCHAR* path, FsError* error = nullptr) noexcept;
// Creates one folder (its parent must exist).
bool create_directory(const WCHAR* path, FsError* error = nullptr) noexcept;
// True when path is an existing folder that may be entered; never changes the
// current directory.
bool directory_can_be_entered(const WCHAR* path) noexcept;
// True when some entry (file or folder) matches pattern, whose last component
// may hold the wildcards * and ? with Windows matching rules.
bool find_first_match(const WCHAR* pattern) noexcept;

}  // namespace qz::os
