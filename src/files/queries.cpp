// File-system queries: whether entries and folders exist, folder trees, file
// sizes and times. Each answer comes from one or two platform calls; no handle
// survives a call.
#include <cstdint>

#include "files/file_path.h"
#include "files/queries.h"
#include "frame/text.h"
#include "platform/os.h"
#include "runtime/bounded.h"

namespace qz {
namespace {

template <class C>
int check_file(const C* path) noexcept {
  WCHAR wide[kMaxPath];
  return wide_path(path, wide) && os::find_first_match(wide) ? 1 : 0;
}

// The character at p separates folders: a backslash or a slash (never half of
// a double-byte character).
template <class C>
bool is_separator(const C* p) noexcept {
  return char_is(p, C('\\')) || char_is(p, C('/'));
}

template <class C>
bool create_one(const C* path) noexcept {
  WCHAR wide[kMaxPath];
  return wide_path(path, wide) && os::create_directory(wide);
}

}  // namespace

// Answers from the folder's own state; the current directory is never changed,
// so that no other thread's relative paths are misdirected meanwhile.
template <class C>
int check_directory(const C* path) noexcept {
  WCHAR wide[kMaxPath];
  return wide_path(path, wide) && os::directory_can_be_entered(wide) ? 1 : 0;
}
template int check_directory(const char* path) noexcept;
template int check_directory(const WCHAR* path) noexcept;

// Creates every level of the path from the outside in, cutting at each
// separator (backslash or slash) but never at the one right after a colon (the
// root of a drive), then the path itself. Narrow paths are walked by characters,
// so the second byte of a double-byte character is never taken for a separator.
template <class C>
int create_directory_tree(const C* path) noexcept {
  if (path == nullptr) return 0;
  C work[kMaxPath];
  if (!copy_text(work, kMaxPath, path)) return 0;
  // One trailing separator goes.
  const C* last = nullptr;
  for (TextWalker<C> at(work); !at.at_end(); at.next()) last = at.ptr();
  if (last != nullptr && is_separator(last)) work[last - work] = 0;
  C level[kMaxPath];
  for (TextWalker<C> at(work); !at.at_end(); at.next()) {
    if (at.is(C(':'))) {
      at.next();
      if (at.at_end()) break;
    } else if (is_separator(at.ptr())) {
      copy_units(level, kMaxPath, work, at.pos());
      create_one(level);  // a level that exists or fails is no concern here
    }
  }
  return create_one(work) ? 1 : 0;
}
template int create_directory_tree(const char* path) noexcept;
template int create_directory_tree(const WCHAR* path) noexcept;

namespace {

template <class C>
DWORD get_file_size(const C* path, LARGE_INTEGER* file_size) noexcept {
  WCHAR wide[kMaxPath];
  if (!wide_path(path, wide)) return 0xFFFFFFFFu;
  os::FileHandle file = os::open_file(wide, os::kAccessRead, os::kShareNone, os::Disposition::kOpenExisting);
  if (!file) return 0xFFFFFFFFu;
  uint64_t size = 0;
  DWORD result = 0xFFFFFFFFu;
  if (os::file_size(file, &size)) {
    if (file_size) file_size->QuadPart = static_cast<LONGLONG>(size);
    result = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  os::close_file(file);
  return result;
}

void store_time(FILETIME* record, uint64_t ticks) noexcept {
  if (record == nullptr) return;
  record->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  record->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

template <class C>
int get_file_time(const C* path, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) noexcept {
  WCHAR wide[kMaxPath];
  if (!wide_path(path, wide)) return 0;
  os::FileHandle file = os::open_file(wide, os::kAccessRead, os::kShareNone, os::Disposition::kOpenExisting);
  if (!file) return 0;
  uint64_t times[3] = {0, 0, 0};
  const bool ok = os::file_times(file, creation ? &times[0] : nullptr, last_access ? &times[1] : nullptr,
                                 last_write ? &times[2] : nullptr);
  os::close_file(file);
  if (!ok) return 0;
  store_time(creation, times[0]);
  store_time(last_access, times[1]);
  store_time(last_write, times[2]);
  return 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_CheckFileA(const char* path) { return qz::check_file(path); }
QZ_API int QZ_CheckFileW(const WCHAR* path) { return qz::check_file(path); }

QZ_API int QZ_CheckDirectoryA(const char* path) { return qz::check_directory(path); }
QZ_API int QZ_CheckDirectoryW(const WCHAR* path) { return qz::check_directory(path); }

QZ_API int QZ_CreateDirectoryA(const char* path) { return qz::create_directory_tree(path); }
QZ_API int QZ_CreateDirectoryW(const WCHAR* path) { return qz::create_directory_tree(path); }

QZ_API DWORD QZ_GetFileSizeA(const char* path, LARGE_INTEGER* fileSize) { return qz::get_file_size(path, fileSize); }
QZ_API DWORD QZ_GetFileSizeW(const WCHAR* path, LARGE_INTEGER* fileSize) { return qz::get_file_size(path, fileSize); }

QZ_API int QZ_GetFileTimeA(const char* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime) {
  return qz::get_file_time(path, creationTime, lastAccessTime, lastWriteTime);
}
QZ_API int QZ_GetFileTimeW(const WCHAR* path, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime) {
  return qz::get_file_time(path, creationTime, lastAccessTime, lastWriteTime);
}

}  // extern "C"
