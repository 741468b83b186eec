// Files and folders on Linux with the Windows access, sharing and creation
// semantics the library relies on.
//
// Sharing: every handle announces what it does and what it refuses with shared
// open-file-description locks (F_OFD_SETLK) on reserved bytes far past any real
// data: one byte per access it holds (read, write) and one byte per access it
// does not share (read, write, delete). An open conflicts when it wants an access
// that some handle refuses, or refuses an access that some handle holds. The test
// and the taking of the locks run under an exclusive flock() of the file, the
// gate, so that two opens never both pass. The locks belong to the open file
// description: they hold across threads and processes and vanish when the handle
// closes or its process dies. Descriptors are opened close-on-exec.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/posix/posix_path.h"

namespace qz::os {

struct FileObject {
  int fd;
  // Last-write time last stamped by mark_written, in 100-ns units (0: none yet).
  uint64_t last_stamp;
};

namespace {

// The reserved lock bytes: far past any real data, below the largest offset.
constexpr off_t kLockBase = static_cast<off_t>(INT64_MAX) - 64;
enum LockByte : off_t {
  kHoldsRead = 0,
  kHoldsWrite = 1,
  kRefusesRead = 2,
  kRefusesWrite = 3,
  kRefusesDelete = 4,
};

FsError error_from_errno(int error) noexcept {
  switch (error) {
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

void set_error(FsError* error, FsError value) noexcept {
  if (error) *error = value;
}

// A missing file in an existing folder is "not found"; a missing folder on the
// way is "path not found", as Windows tells them apart.
FsError missing_error(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return FsError::kNotFound;
  if (slash == path) return FsError::kNotFound;
  char parent[PATH_MAX];
  const size_t length = static_cast<size_t>(slash - path);
  if (length >= sizeof parent) return FsError::kPathNotFound;
  std::memcpy(parent, path, length);
  parent[length] = 0;
  struct stat info;
  if (stat(parent, &info) == 0 && S_ISDIR(info.st_mode)) return FsError::kNotFound;
  return FsError::kPathNotFound;
}

FsError path_error(int error, const char* path) noexcept {
  return error == ENOENT ? missing_error(path) : error_from_errno(error);
}

// True when another open file description holds a lock on the reserved byte.
bool byte_is_held(int fd, off_t byte) noexcept {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kLockBase + byte;
  probe.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool hold_byte(int fd, off_t byte) noexcept {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Holds the gate (an exclusive flock of the file) for the life of the object.
// Another open holds it for microseconds only; the wait is bounded all the same
// (about two seconds), so that a file system whose flock behaves otherwise
// cannot hang an open: held() is false then.
class Gate {
 public:
  explicit Gate(int fd) noexcept : fd_(fd) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      const struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  ~Gate() {
    if (held_) flock(fd_, LOCK_UN);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  bool held() const noexcept { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Checks the new handle's access and sharing against every open handle and, when
// they agree, records its own. Needs the gate.
bool claim_sharing(int fd, unsigned access, unsigned share, bool can_lock) noexcept {
  if ((access & kAccessRead) && byte_is_held(fd, kRefusesRead)) return false;
  if ((access & kAccessWrite) && byte_is_held(fd, kRefusesWrite)) return false;
  if (!(share & kShareRead) && byte_is_held(fd, kHoldsRead)) return false;
  if (!(share & kShareWrite) && byte_is_held(fd, kHoldsWrite)) return false;
  // A descriptor without read access cannot take shared locks; such a handle
  // (a file the process may write but not read) goes unrecorded.
  if (!can_lock) return true;
  bool ok = true;
  if (access & kAccessRead) ok = ok && hold_byte(fd, kHoldsRead);
  if (access & kAccessWrite) ok = ok && hold_byte(fd, kHoldsWrite);
  if (!(share & kShareRead)) ok = ok && hold_byte(fd, kRefusesRead);
  if (!(share & kShareWrite)) ok = ok && hold_byte(fd, kRefusesWrite);
  if (!(share & kShareDelete)) ok = ok && hold_byte(fd, kRefusesDelete);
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
  PosixPath native(path);
  if (!native.ok()) {
    set_error(error, native.empty() ? FsError::kPathNotFound : FsError::kInvalid);
    return nullptr;
  }
  // Non-blocking only for the open itself, so that a FIFO without a writer
  // cannot hang it.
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
    fd = open(native.get(), flags | O_RDWR, 0666);
    if (fd < 0 && errno == EACCES && !(access & kAccessRead)) {
      fd = open(native.get(), flags | O_WRONLY, 0666);
      can_lock = false;
    }
  } else {
    fd = open(native.get(), flags | O_RDONLY, 0666);
  }
  if (fd < 0) {
    set_error(error, path_error(errno, native.get()));
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    set_error(error, FsError::kAccessDenied);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  {
    Gate gate(fd);
    if (!gate.held() || !claim_sharing(fd, access, share, can_lock)) {
      close(fd);  // also drops any lock taken so far
      set_error(error, FsError::kSharingViolation);
      return nullptr;
    }
  }
  // Truncation waits until the sharing check has passed, so that a refused open
  // never cuts a file that another handle holds.
  const bool truncate = disposition == Disposition::kCreateAlways ||
                        disposition == Disposition::kTruncateExisting;
  if (truncate && info.st_size != 0 && ftruncate(fd, 0) != 0) {
    set_error(error, error_from_errno(errno));
    close(fd);
    return nullptr;
  }
  FileObject* file = new (std::nothrow) FileObject{fd, 0};
  if (!file) {
    close(fd);
    set_error(error, FsError::kOther);
  }
  return file;
}

bool close_file(FileHandle file) noexcept {
  if (!file) return false;
  const bool ok = close(file->fd) == 0;
  delete file;
  return ok;
}

bool read_file(FileHandle file, void* data, size_t size, size_t* done) noexcept {
  size_t total = 0;
  bool ok = file != nullptr;
  while (ok && total < size) {
    const ssize_t n = read(file->fd, static_cast<char*>(data) + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      total += static_cast<size_t>(n);
    }
  }
  if (done) *done = total;
  return ok;
}

bool write_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept {
  size_t total = 0;
  bool ok = file != nullptr;
  while (ok && total < size) {
    const ssize_t n = write(file->fd, static_cast<const char*>(data) + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      total += static_cast<size_t>(n);
    }
  }
  if (done) *done = total;
  return ok;
}

bool seek_file(FileHandle file, int64_t offset, Whence whence, int64_t* position) noexcept {
  if (!file) return false;
  const int origin = whence == Whence::kBegin ? SEEK_SET : whence == Whence::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = lseek(file->fd, static_cast<off_t>(offset), origin);
  if (at < 0) return false;
  if (position) *position = static_cast<int64_t>(at);
  return true;
}

bool truncate_file(FileHandle file) noexcept {
  if (!file) return false;
  const off_t at = lseek(file->fd, 0, SEEK_CUR);
  return at >= 0 && ftruncate(file->fd, at) == 0;
}

bool flush_file(FileHandle file) noexcept { return file && fdatasync(file->fd) == 0; }

bool file_size(FileHandle file, uint64_t* size) noexcept {
  struct stat info;
  if (!file || fstat(file->fd, &info) != 0) return false;
  if (size) *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool file_times(FileHandle file, uint64_t* creation, uint64_t* last_access, uint64_t* last_write) noexcept {
  struct stat info;
  if (!file || fstat(file->fd, &info) != 0) return false;
  if (creation) {
    // The birth time where the file system keeps one, else the last write.
    struct statx extended;
    if (statx(file->fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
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
  if (!file || fstat(file->fd, &info) != 0) return false;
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
    if (futimens(file->fd, times) != 0) return false;
    if (fstat(file->fd, &info) != 0) return false;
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
  PosixPath native(path);
  if (!native.ok()) {
    set_error(error, native.empty() ? FsError::kPathNotFound : FsError::kInvalid);
    return false;
  }
  struct stat info;
  if (lstat(native.get(), &info) != 0) {
    set_error(error, path_error(errno, native.get()));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    set_error(error, FsError::kAccessDenied);
    return false;
  }
  const int fd = S_ISREG(info.st_mode) ? open(native.get(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    // Not readable (or not a regular file): nobody of ours can hold it.
    if (unlink(native.get()) == 0) return true;
    set_error(error, path_error(errno, native.get()));
    return false;
  }
  bool ok;
  {
    Gate gate(fd);
    if (!gate.held() || byte_is_held(fd, kRefusesDelete)) {
      set_error(error, FsError::kSharingViolation);
      ok = false;
    } else {
      ok = unlink(native.get()) == 0;
      if (!ok) set_error(error, path_error(errno, native.get()));
    }
  }
  close(fd);
  return ok;
}

bool create_directory(const WCHAR* path, FsError* error) noexcept {
  set_error(error, FsError::kNone);
  PosixPath native(path);
  if (!native.ok()) {
    set_error(error, native.empty() ? FsError::kPathNotFound : FsError::kInvalid);
    return false;
  }
  if (mkdir(native.get(), 0777) == 0) return true;
  const int code = errno;
  set_error(error, code == ENOENT ? FsError::kPathNotFound : error_from_errno(code));
  return false;
}

bool directory_can_be_entered(const WCHAR* path) noexcept {
  PosixPath native(path);
  if (!native.ok()) return false;
  struct stat info;
  if (stat(native.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return faccessat(AT_FDCWD, native.get(), X_OK, AT_EACCESS) == 0;
}

bool find_first_match(const WCHAR* pattern) noexcept {
  PosixPath native(pattern);
  if (!native.ok()) return false;
  const char* text = native.get();
  const size_t length = std::strlen(text);
  if (text[length - 1] == '/') return false;  // no name to look for
  const char* slash = std::strrchr(text, '/');
  const char* name = slash ? slash + 1 : text;
  if (!has_wildcards(name)) {
    struct stat info;
    if (lstat(text, &info) == 0) return true;
    // "readme." names readme: trailing dots of a plain name are ignored.
    size_t end = length;
    while (end > static_cast<size_t>(name - text) && text[end - 1] == '.') --end;
    if (end == length || end == static_cast<size_t>(name - text)) return false;
    char trimmed[PATH_MAX];
    std::memcpy(trimmed, text, end);
    trimmed[end] = 0;
    return lstat(trimmed, &info) == 0;
  }
  char folder[PATH_MAX];
  if (!slash) {
    folder[0] = '.';
    folder[1] = 0;
  } else if (slash == text) {
    folder[0] = '/';
    folder[1] = 0;
  } else {
    const size_t folder_length = static_cast<size_t>(slash - text);
    std::memcpy(folder, text, folder_length);
    folder[folder_length] = 0;
  }
  DIR* dir = opendir(folder);
  if (!dir) return false;
  WildcardPattern compiled(name);
  bool found = false;
  while (!found) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (!entry) break;
    found = compiled.matches(entry->d_name);
  }
  closedir(dir);
  return found;
}

}  // namespace qz::os
