// errno to FsError, the one translation of the Linux backend. The families map
// FsError to each export's own result.
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/linux/internal.h"

namespace qz::os {

namespace {

// The kind of a missing path: kNotFound when its folder exists, else
// kPathNotFound.
FsError missing_error(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  if (!slash || slash == path) return FsError::kNotFound;
  char parent[PATH_MAX];
  const size_t length = static_cast<size_t>(slash - path);
  if (length >= sizeof parent) return FsError::kPathNotFound;
  std::memcpy(parent, path, length);
  parent[length] = 0;
  struct stat info;
  if (sys::stat(parent, &info) == 0 && S_ISDIR(info.st_mode)) return FsError::kNotFound;
  return FsError::kPathNotFound;
}

}  // namespace

FsError error_from_errno(int error) noexcept {
  switch (error) {
    case 0: return FsError::kNone;
    case ENOENT: return FsError::kNotFound;
    case ENOTDIR: return FsError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return FsError::kAccessDenied;
    case EEXIST: return FsError::kExists;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP: return FsError::kInvalid;
    default: return FsError::kOther;
  }
}

FsError path_error(int error, const char* path) noexcept {
  return error == ENOENT ? missing_error(path) : error_from_errno(error);
}

}  // namespace qz::os
