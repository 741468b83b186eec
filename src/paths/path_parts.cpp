// The path-decomposition exports.
#include "paths/path_parts.h"

extern "C" {

// "c:" gives 3, but "1:" gives 0x31 - 0x40 = -15, so a result other than -1 does not prove a drive
// letter.
QZ_API int QZ_GetDriveNumberA(const char* path) { return qz::drive_number(path); }
QZ_API int QZ_GetDriveNumberW(const WCHAR* path) { return qz::drive_number(path); }

QZ_API int QZ_GetDriveNameA(const char* path, char* buffer, int capacity) {
  return qz::drive_name(path, buffer, capacity);
}
QZ_API int QZ_GetDriveNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return qz::drive_name(path, buffer, capacity);
}

// The whole path must fit, not just the folder: "C:\dir\a.txt" needs capacity 13 to return the 6
// characters "C:\dir".
QZ_API int QZ_GetDirectoryNameA(const char* path, char* buffer, int capacity) {
  return qz::directory_name(path, buffer, capacity);
}
QZ_API int QZ_GetDirectoryNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return qz::directory_name(path, buffer, capacity);
}

// A path ending in a backslash gives the empty name and 0, not -1.
QZ_API int QZ_GetFileNameA(const char* path, char* buffer, int capacity) {
  return qz::file_name(path, buffer, capacity);
}
QZ_API int QZ_GetFileNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return qz::file_name(path, buffer, capacity);
}

// Folders are searched too: "a.b\c" gives "b\c".
QZ_API int QZ_GetFileExtA(const char* path, char* buffer, int capacity) {
  return qz::file_extension(path, buffer, capacity);
}
QZ_API int QZ_GetFileExtW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return qz::file_extension(path, buffer, capacity);
}

// For the same reason "a.b\c" is cut to "a".
QZ_API int QZ_GetNotExtPathA(const char* path, char* buffer, int capacity) {
  return qz::without_extension(path, buffer, capacity);
}
QZ_API int QZ_GetNotExtPathW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return qz::without_extension(path, buffer, capacity);
}

// "C:\d\a.txt" gives "C:", "\d", "a" and "txt"; rejoining the pieces means putting back the last
// backslash and the full stop.
QZ_API void QZ_SplitPathA(const char* path, char* drive, char* dir, char* fname, char* ext) {
  qz::split_path(path, drive, dir, fname, ext);
}
QZ_API void QZ_SplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
  qz::split_path(path, drive, dir, fname, ext);
}

}  // extern "C"
