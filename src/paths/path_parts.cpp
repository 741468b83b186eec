// The path-decomposition exports.
#include "paths/path_parts.h"

using namespace qz::paths;

extern "C" {

QZ_API int QZ_GetDriveNumberA(const char* path) { return drive_number(path); }
QZ_API int QZ_GetDriveNumberW(const WCHAR* path) { return drive_number(path); }

QZ_API int QZ_GetDriveNameA(const char* path, char* buffer, int capacity) {
  return drive_name(path, buffer, capacity);
}
QZ_API int QZ_GetDriveNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return drive_name(path, buffer, capacity);
}

QZ_API int QZ_GetDirectoryNameA(const char* path, char* buffer, int capacity) {
  return directory_name(path, buffer, capacity);
}
QZ_API int QZ_GetDirectoryNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return directory_name(path, buffer, capacity);
}

QZ_API int QZ_GetFileNameA(const char* path, char* buffer, int capacity) {
  return file_name(path, buffer, capacity);
}
QZ_API int QZ_GetFileNameW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return file_name(path, buffer, capacity);
}

QZ_API int QZ_GetFileExtA(const char* path, char* buffer, int capacity) {
  return file_extension(path, buffer, capacity);
}
QZ_API int QZ_GetFileExtW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return file_extension(path, buffer, capacity);
}

QZ_API int QZ_GetNotExtPathA(const char* path, char* buffer, int capacity) {
  return without_extension(path, buffer, capacity);
}
QZ_API int QZ_GetNotExtPathW(const WCHAR* path, WCHAR* buffer, int capacity) {
  return without_extension(path, buffer, capacity);
}

QZ_API void QZ_SplitPathA(const char* path, char* drive, char* dir, char* fname, char* ext) {
  split_path(path, drive, dir, fname, ext);
}
QZ_API void QZ_SplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
  split_path(path, drive, dir, fname, ext);
}

}  // extern "C"
