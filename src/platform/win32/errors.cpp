// GetLastError() to FsError, the one translation of the Windows backend. The
// families map FsError to each export's own result.
#include "platform/win32/internal.h"

namespace qz::os {

FsError error_from_last_error() noexcept {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return FsError::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return FsError::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return FsError::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FsError::kSharingViolation;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return FsError::kExists;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: return FsError::kInvalid;
    default: return FsError::kOther;
  }
}

}  // namespace qz::os
