// The status file's open on Linux. The status folder is usually shared by every
// user (/tmp), so the fixed name must not be followed through a symbolic link
// someone planted there: the file is first opened (or created) with O_NOFOLLOW,
// checked to be a regular file, and then opened with the file layer's sharing
// through /proc/self/fd, which names exactly that file whatever is put at the
// path meanwhile.
#include "platform/linux/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::os {

FileHandle open_status_file(const WCHAR* path, FsError* error) noexcept {
  if (error) *error = FsError::kNone;
  NativePath native(path);
  if (!native.ok()) {
    if (error) *error = native.error();
    return nullptr;
  }
  // Open the existing file, else create it; O_CREAT only with O_EXCL, so that
  // the sticky folder's protection of other users' files never refuses a
  // file that exists. O_NONBLOCK keeps a planted FIFO from blocking the open;
  // it is refused below.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    fd = sys::open(native.get(), flags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = sys::open(native.get(), flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;  // EEXIST: the other side created it first
  }
  if (fd < 0) {
    set_error(error, path_error(errno, native.get()));
    return nullptr;
  }
  struct stat info;
  if (sys::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    sys::close(fd);
    if (error) *error = FsError::kAccessDenied;
    return nullptr;
  }
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  WCHAR wide[64];
  size_t i = 0;
  for (; link[i]; ++i) wide[i] = static_cast<WCHAR>(link[i]);
  wide[i] = 0;
  FileHandle file = open_file(wide, kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                              Disposition::kOpenExisting, error);
  sys::close(fd);
  return file;
}

}  // namespace qz::os
