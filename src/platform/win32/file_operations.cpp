// Plain file operations on Windows: the wide Win32 calls, whose access, sharing
// and creation semantics are the ones the library's interface describes, so
// nothing is emulated here.
#include "platform/file_system.h"

#include "platform/win32/internal.h"

namespace qz::os {

namespace {

HANDLE native(FileHandle file) noexcept { return reinterpret_cast<HANDLE>(file); }

const wchar_t* wide(const WCHAR* path) noexcept { return reinterpret_cast<const wchar_t*>(path); }

uint64_t ticks(const FILETIME& time) noexcept {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Moves `size` bytes of an open file in pieces a DWORD can count:
// step(offset, count, &moved) makes one ReadFile or WriteFile call. Stops at a
// failure or when a call moves nothing; *done receives the bytes moved.
template <class Step>
bool in_pieces(FileHandle file, size_t size, size_t* done, Step step) noexcept {
  size_t total = 0;
  bool ok = file != nullptr;
  while (ok && total < size) {
    const size_t rest = size - total;
    const DWORD count = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD moved = 0;
    ok = step(total, count, &moved);
    total += moved;
    if (moved == 0) break;
  }
  if (done) *done = total;
  return ok;
}

}  // namespace

FileHandle open_file(const WCHAR* path, unsigned access, unsigned share, Disposition disposition,
                     FsError* error) noexcept {
  set_error(error, FsError::kNone);
  if (!path || !*path) {
    set_error(error, FsError::kPathNotFound);
    return nullptr;
  }
  DWORD desired = 0;
  if (access & kAccessRead) desired |= GENERIC_READ;
  if (access & kAccessWrite) desired |= GENERIC_WRITE;
  DWORD sharing = 0;
  if (share & kShareRead) sharing |= FILE_SHARE_READ;
  if (share & kShareWrite) sharing |= FILE_SHARE_WRITE;
  if (share & kShareDelete) sharing |= FILE_SHARE_DELETE;
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case Disposition::kCreateNew: creation = CREATE_NEW; break;
    case Disposition::kCreateAlways: creation = CREATE_ALWAYS; break;
    case Disposition::kOpenExisting: creation = OPEN_EXISTING; break;
    case Disposition::kOpenAlways: creation = OPEN_ALWAYS; break;
    case Disposition::kTruncateExisting: creation = TRUNCATE_EXISTING; break;
  }
  HANDLE handle = CreateFileW(wide(path), desired, sharing, nullptr, creation, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_error(error, error_from_last_error());
    return nullptr;
  }
  return reinterpret_cast<FileHandle>(handle);
}

bool close_file(FileHandle file) noexcept { return file && CloseHandle(native(file)) != 0; }

// A read that reaches the end of the file succeeds with what it got.
bool read_file(FileHandle file, void* data, size_t size, size_t* done) noexcept {
  return in_pieces(file, size, done, [&](size_t at, DWORD count, DWORD* got) {
    return ReadFile(native(file), static_cast<char*>(data) + at, count, got, nullptr) != 0;
  });
}

// A write that takes nothing fails.
bool write_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept {
  return in_pieces(file, size, done, [&](size_t at, DWORD count, DWORD* put) {
    return WriteFile(native(file), static_cast<const char*>(data) + at, count, put, nullptr) != 0 && *put != 0;
  });
}

bool seek_file(FileHandle file, int64_t offset, Whence whence, int64_t* position) noexcept {
  if (!file) return false;
  const DWORD method = whence == Whence::kBegin ? FILE_BEGIN : whence == Whence::kCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER at;
  if (!SetFilePointerEx(native(file), distance, &at, method)) return false;
  if (position) *position = at.QuadPart;
  return true;
}

bool truncate_file(FileHandle file) noexcept { return file && SetEndOfFile(native(file)) != 0; }

bool flush_file(FileHandle file) noexcept { return file && FlushFileBuffers(native(file)) != 0; }

bool file_size(FileHandle file, uint64_t* size) noexcept {
  LARGE_INTEGER value;
  if (!file || !GetFileSizeEx(native(file), &value)) return false;
  if (size) *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool file_times(FileHandle file, uint64_t* creation, uint64_t* last_access, uint64_t* last_write) noexcept {
  FILETIME times[3];
  if (!file || !GetFileTime(native(file), &times[0], &times[1], &times[2])) return false;
  if (creation) *creation = ticks(times[0]);
  if (last_access) *last_access = ticks(times[1]);
  if (last_write) *last_write = ticks(times[2]);
  return true;
}

// The file system moves the last-write time at most once per timer tick, so two
// quick writes can leave one time: stamp it with max(now, previous + 1) instead.
bool mark_written(FileHandle file) noexcept {
  FILETIME previous;
  if (!file || !GetFileTime(native(file), nullptr, nullptr, &previous)) return false;
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  uint64_t stamp = ticks(now);
  if (stamp <= ticks(previous)) stamp = ticks(previous) + 1;
  FILETIME next;
  next.dwLowDateTime = static_cast<DWORD>(stamp);
  next.dwHighDateTime = static_cast<DWORD>(stamp >> 32);
  return SetFileTime(native(file), nullptr, nullptr, &next) != 0;
}

bool delete_file(const WCHAR* path, FsError* error) noexcept {
  set_error(error, FsError::kNone);
  if (path && *path && DeleteFileW(wide(path))) return true;
  set_error(error, path && *path ? error_from_last_error() : FsError::kPathNotFound);
  return false;
}

bool create_directory(const WCHAR* path, FsError* error) noexcept {
  set_error(error, FsError::kNone);
  if (path && *path && CreateDirectoryW(wide(path), nullptr)) return true;
  set_error(error, path && *path ? error_from_last_error() : FsError::kPathNotFound);
  return false;
}

bool directory_can_be_entered(const WCHAR* path) noexcept {
  if (!path || !*path) return false;
  const DWORD attributes = GetFileAttributesW(wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Entering a folder needs the right to traverse it; open it as the system
  // does for a current directory, without making it one.
  HANDLE handle = CreateFileW(wide(path), FILE_TRAVERSE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace qz::os
