// The status file's open on Windows: CreateFileW with read and write access,
// shared for reading and writing, OPEN_ALWAYS and FILE_ATTRIBUTE_TEMPORARY. As on
// Linux, a symbolic link (any reparse point) at the path is not followed: it is
// opened as itself and then refused, and so is a folder.
#include "platform/file_system.h"

#include "platform/win32/internal.h"

namespace qz::os {

FileHandle open_status_file(const WCHAR* path, FsError* error) noexcept {
  if (error) *error = FsError::kNone;
  if (path == nullptr || *path == 0) {
    if (error) *error = FsError::kPathNotFound;
    return nullptr;
  }
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_error(error, error_from_last_error());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(handle);
    if (error) *error = FsError::kAccessDenied;
    return nullptr;
  }
  return reinterpret_cast<FileHandle>(handle);
}

}  // namespace qz::os
