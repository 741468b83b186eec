// Plain file operations of the Linux backend: opens with the Windows access,
// sharing and creation dispositions (the sharing itself is share_locks.cpp),
// reads, writes and appends that finish what they start, seek, truncation,
// flush, size and times, the strictly later write stamp of mark_written,
// deletion, folder creation and the test whether a folder can be entered.
//
// Descriptors are opened close-on-exec and non-blocking, so that no open can
// hang on a FIFO; only regular files, folders (for reading) and character
// devices such as /dev/null are opened, and FIFOs and sockets are refused at
// once: a FIFO opened read-write would be its own reader and swallow what is
// written, or block the writer for ever.
#include "platform/linux/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>

#include <new>

#include "frame/allocator.h"

namespace qz::os {

namespace {

// The blocking wait of a non-blocking descriptor (a FIFO or a device): false
// when poll() fails.
bool wait_until_ready(int fd, short events) noexcept {
  struct pollfd ready = {fd, events, 0};
  for (;;) {
    if (sys::poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Moves `size` bytes in steps: step(at, count) makes one read or write of the
// `count` bytes from offset `at` and returns its result. Waits in poll() while
// the descriptor would block (EINTR is retried by the system-call table), and
// stops when every byte has moved, at a failure, or at a step that moves
// nothing: the end of the file for a read, a failure for a write (which would
// otherwise never end). *done receives the bytes moved, also on failure.
template <class Step>
bool transfer(FileHandle file, size_t size, size_t* done, short events, Step step) noexcept {
  size_t total = 0;
  bool ok = file != nullptr;
  while (ok && total < size) {
    const ssize_t n = step(total, size - total);
    if (n > 0) {
      total += static_cast<size_t>(n);
    } else if (n == 0) {
      ok = events == POLLIN;
      break;
    } else if (errno != EAGAIN || !wait_until_ready(file->fd, events)) {
      ok = false;
    }
  }
  if (done) *done = total;
  return ok;
}

uint64_t ticks_from(const struct timespec& t) noexcept {
  // 100-ns units since 1601-01-01: the Unix epoch is 11644473600 s later.
  const int64_t seconds = static_cast<int64_t>(t.tv_sec) + 11644473600LL;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

struct timespec timespec_from(uint64_t ticks) noexcept {
  struct timespec t;
  t.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / 10000000u) - 11644473600LL);
  t.tv_nsec = static_cast<long>((ticks % 10000000u) * 100u);
  return t;
}

}  // namespace

FileHandle open_file(const WCHAR* path, unsigned access, unsigned share, Disposition disposition,
                     FsError* error) noexcept {
  set_error(error, FsError::kNone);
  NativePath native(path);
  if (!native.ok()) {
    set_error(error, native.error());
    return nullptr;
  }
  // Non-blocking, so that a FIFO without a writer cannot hang the open. The
  // descriptor stays so (it changes nothing for regular files); reads and
  // writes that would block wait in poll() instead.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (disposition) {
    case Disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case Disposition::kCreateAlways:
    case Disposition::kOpenAlways: flags |= O_CREAT; break;
    case Disposition::kOpenExisting:
    case Disposition::kTruncateExisting: break;
  }
  // Write access opens read-write where the file allows it, so that the handle
  // can take the shared locks that record it.
  int fd = -1;
  bool can_lock = true;
  if (access & kAccessWrite) {
    fd = sys::open(native.get(), flags | O_RDWR, 0666);
    if (fd < 0 && errno == EACCES && !(access & kAccessRead)) {
      fd = sys::open(native.get(), flags | O_WRONLY, 0666);
      can_lock = false;
    }
  } else {
    fd = sys::open(native.get(), flags | O_RDONLY, 0666);
  }
  if (fd < 0) {
    set_error(error, path_error(errno, native.get()));
    return nullptr;
  }
  // What was opened: a folder opens for reading only (for writing, open()
  // refuses it with EISDIR), and a FIFO or a socket not at all.
  struct stat info;
  if (sys::fstat(fd, &info) != 0) {
    const FsError why = error_from_errno(errno);
    sys::close(fd);
    set_error(error, why);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    sys::close(fd);
    set_error(error, FsError::kAccessDenied);
    return nullptr;
  }
  const bool truncate = disposition == Disposition::kCreateAlways ||
                        disposition == Disposition::kTruncateExisting;
  const FsError claim = claim_sharing(fd, access, share, can_lock);
  if (claim != FsError::kNone) {
    sys::close(fd);  // also drops any lock taken so far
    set_error(error, claim);
    return nullptr;
  }
  // Truncation waits until the sharing check has passed, so that a refused open
  // never cuts a file that another handle holds.
  if (truncate && info.st_size != 0 && sys::ftruncate(fd, 0) != 0) {
    set_error(error, error_from_errno(errno));
    sys::close(fd);
    return nullptr;
  }
  void* block = allocate(sizeof(FileObject));
  if (!block) {
    sys::close(fd);
    set_error(error, FsError::kOther);
    return nullptr;
  }
  return new (block) FileObject{fd, 0};
}

bool close_file(FileHandle file) noexcept {
  if (!file) return false;
  const bool ok = sys::close(file->fd) == 0;
  release(file);
  return ok;
}

bool read_file(FileHandle file, void* data, size_t size, size_t* done) noexcept {
  return transfer(file, size, done, POLLIN, [&](size_t at, size_t count) {
    return sys::read(file->fd, static_cast<char*>(data) + at, count);
  });
}

bool write_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept {
  return transfer(file, size, done, POLLOUT, [&](size_t at, size_t count) {
    return sys::write(file->fd, static_cast<const char*>(data) + at, count);
  });
}

bool append_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept {
  bool by_request = true;  // RWF_APPEND: Linux 4.16 and later
  return transfer(file, size, done, POLLOUT, [&](size_t at, size_t count) -> ssize_t {
    struct iovec chunk = {const_cast<char*>(static_cast<const char*>(data) + at), count};
    if (by_request) {
      const ssize_t n = sys::pwritev2(file->fd, &chunk, 1, -1, RWF_APPEND);
      if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return n;
      by_request = false;
    }
    if (sys::lseek(file->fd, 0, SEEK_END) < 0) return -1;
    return sys::write(file->fd, chunk.iov_base, chunk.iov_len);
  });
}

bool seek_file(FileHandle file, int64_t offset, Whence whence, int64_t* position) noexcept {
  if (!file) return false;
  const int origin = whence == Whence::kBegin ? SEEK_SET : whence == Whence::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = sys::lseek(file->fd, static_cast<off_t>(offset), origin);
  if (at < 0) return false;
  if (position) *position = static_cast<int64_t>(at);
  return true;
}

bool truncate_file(FileHandle file) noexcept {
  if (!file) return false;
  const off_t at = sys::lseek(file->fd, 0, SEEK_CUR);
  return at >= 0 && sys::ftruncate(file->fd, at) == 0;
}

bool flush_file(FileHandle file) noexcept { return file && sys::fdatasync(file->fd) == 0; }

bool file_size(FileHandle file, uint64_t* size) noexcept {
  struct stat info;
  if (!file || sys::fstat(file->fd, &info) != 0) return false;
  if (size) *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool file_times(FileHandle file, uint64_t* creation, uint64_t* last_access, uint64_t* last_write) noexcept {
  struct stat info;
  if (!file || sys::fstat(file->fd, &info) != 0) return false;
  if (creation) {
    // The birth time where the file system keeps one, else the last write.
    struct statx extended;
    if (sys::statx(file->fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME)) {
      struct timespec birth;
      birth.tv_sec = static_cast<time_t>(extended.stx_btime.tv_sec);
      birth.tv_nsec = static_cast<long>(extended.stx_btime.tv_nsec);
      *creation = ticks_from(birth);
    } else {
      *creation = ticks_from(info.st_mtim);
    }
  }
  if (last_access) *last_access = ticks_from(info.st_atim);
  if (last_write) *last_write = ticks_from(info.st_mtim);
  return true;
}

bool mark_written(FileHandle file) noexcept {
  struct stat info;
  if (!file || sys::fstat(file->fd, &info) != 0) return false;
  // Strictly later, at the 100-ns resolution callers compare, than both the
  // time the file shows and the one this handle stamped last; a file system
  // with a coarser clock gets ever larger steps until the time moves.
  uint64_t before = ticks_from(info.st_mtim);
  if (file->last_stamp > before) before = file->last_stamp;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t now_ticks = ticks_from(now);
  static const uint64_t kSteps[] = {1, 10, 10000, 10000000, 20000000};
  for (uint64_t step : kSteps) {
    const uint64_t stamp = now_ticks > before + step ? now_ticks : before + step;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = timespec_from(stamp);
    if (sys::futimens(file->fd, times) != 0) return false;
    if (sys::fstat(file->fd, &info) != 0) return false;
    const uint64_t shown = ticks_from(info.st_mtim);
    if (shown > before) {
      file->last_stamp = shown;
      return true;
    }
  }
  return false;
}

bool delete_file(const WCHAR* path, FsError* error) noexcept {
  set_error(error, FsError::kNone);
  NativePath native(path);
  if (!native.ok()) {
    set_error(error, native.error());
    return false;
  }
  struct stat info;
  if (sys::lstat(native.get(), &info) != 0) {
    set_error(error, path_error(errno, native.get()));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    set_error(error, FsError::kAccessDenied);
    return false;
  }
  const int fd = S_ISREG(info.st_mode) ? sys::open(native.get(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    // Not readable (or not a regular file): nobody of ours can hold it.
    if (sys::unlink(native.get()) == 0) return true;
    set_error(error, path_error(errno, native.get()));
    return false;
  }
  const bool ok = unlink_unless_held(fd, native.get(), error);
  sys::close(fd);
  return ok;
}

bool create_directory(const WCHAR* path, FsError* error) noexcept {
  set_error(error, FsError::kNone);
  NativePath native(path);
  if (!native.ok()) {
    set_error(error, native.error());
    return false;
  }
  if (sys::mkdir(native.get(), 0777) == 0) return true;
  const int code = errno;
  set_error(error, code == ENOENT ? FsError::kPathNotFound : error_from_errno(code));
  return false;
}

bool directory_can_be_entered(const WCHAR* path) noexcept {
  NativePath native(path);
  if (!native.ok()) return false;
  struct stat info;
  if (sys::stat(native.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return sys::faccessat(AT_FDCWD, native.get(), X_OK, AT_EACCESS) == 0;
}

}  // namespace qz::os
