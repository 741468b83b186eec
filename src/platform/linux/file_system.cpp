// Files and folders on Linux with the Windows access, sharing and creation
// semantics the library relies on.
//
// Sharing is recorded with open-file-description locks (F_OFD_SETLK) on
// reserved bytes far past any real data. They belong to the open handle, hold
// across threads and processes, and vanish when the handle closes or its
// process dies, so nothing stale is ever left. The bytes, in this order:
//
//   exclusive | refuses read | refuses write | holds read | holds write | refuses delete
//
// A handle holds a shared lock on the byte of each access it has and of each
// access it does not share. An open conflicts with a handle when it wants an
// access that the handle refuses or refuses an access that the handle holds:
// when another handle has any lock on one of the bytes it probes. A handle
// that reads and writes and shares nothing (every writing text stream) records
// all that at once with one exclusive lock over the first five bytes, which no
// later open that reads, writes or refuses either gets past.
//
// Only exclusive locks ever block a shared one, so the probe and the record can
// be one step: a handle whose descriptor can write takes exclusive locks on the
// bytes it probes (the probe: they are free only when nobody holds them), then
// its shared locks (the record), then gives back the probed bytes it does not
// keep. Any open or deletion that runs into those short-lived exclusive locks
// meanwhile knows another open is under way, and waits for it rather than
// failing. A descriptor that cannot write (and any open whose quick way was
// blocked) takes the gate instead, an exclusive flock() of the file that
// serialises these opens among themselves and with deletions, and records
// before it probes; then a shared lock it sees is another handle's record (a
// conflict) and a short-lived exclusive one an open under way (it waits).
// Descriptors are opened close-on-exec.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "platform/linux/linux_path.h"

namespace qz::os {

struct FileObject {
  int fd;
  // Last-write time last stamped by mark_written, in 100-ns units (0: none yet).
  uint64_t last_stamp;
};

namespace {

// The reserved lock bytes: far past any real data, below the largest offset.
constexpr off_t kLockBase = static_cast<off_t>(INT64_MAX) - 64;
enum LockByte : unsigned {
  kExclusive = 0,
  kRefusesRead = 1,
  kRefusesWrite = 2,
  kHoldsRead = 3,
  kHoldsWrite = 4,
  kRefusesDelete = 5,
};
constexpr unsigned bit(LockByte byte) noexcept { return 1u << byte; }
// The exclusive record: the exclusive byte and the four read and write bytes.
constexpr unsigned kExclusiveRecord = 0x1Fu;
constexpr unsigned kEveryByte = 0x3Fu;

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

// Calls f(first, count) for every run of adjacent bytes in mask, in order, until
// one returns false; false then.
template <class F>
bool each_run(unsigned mask, F f) noexcept {
  for (unsigned first = 0; (mask >> first) != 0;) {
    if (((mask >> first) & 1u) == 0) {
      ++first;
      continue;
    }
    unsigned count = 1;
    while ((mask >> (first + count)) & 1u) ++count;
    if (!f(first, count)) return false;
    first += count;
  }
  return true;
}

struct flock lock_on(short type, unsigned first, unsigned count) noexcept {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + static_cast<off_t>(first);
  lock.l_len = static_cast<off_t>(count);
  return lock;
}

// Sets (or, with F_UNLCK, removes) this handle's locks of one type on the bytes
// of mask, one call per run of adjacent bytes. False when another handle's lock
// refuses one; the runs before it stay set.
bool set_locks(int fd, short type, unsigned mask) noexcept {
  return each_run(mask, [fd, type](unsigned first, unsigned count) {
    struct flock lock = lock_on(type, first, count);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
  });
}

void drop_locks(int fd) noexcept { set_locks(fd, F_UNLCK, kEveryByte); }

enum class Seen { kNothing, kOpenUnderWay, kRecord };

// What other handles hold on the bytes of mask. A shared lock, or an exclusive
// one on the exclusive byte, is a handle's record; any other exclusive lock is
// the probe of an open under way, gone within moments.
Seen look_at(int fd, unsigned mask) noexcept {
  Seen seen = Seen::kNothing;
  each_run(mask, [fd, &seen](unsigned first, unsigned count) {
    struct flock probe = lock_on(F_WRLCK, first, count);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return true;
    if (probe.l_type == F_RDLCK || probe.l_start <= kLockBase + kExclusive) {
      seen = Seen::kRecord;
      return false;
    }
    seen = Seen::kOpenUnderWay;
    return true;
  });
  return seen;
}

// Waits a moment for an open under way on another handle, which takes
// microseconds; false once about two seconds have gone by, so that a process
// stopped in the middle of an open cannot hang another.
class Patience {
 public:
  bool wait() noexcept {
    if (++rounds_ > kRounds) return false;
    const struct timespec pause = {0, rounds_ <= kShortRounds ? 20000L : 1000000L};
    nanosleep(&pause, nullptr);
    return true;
  }

 private:
  static constexpr int kShortRounds = 10;
  static constexpr int kRounds = kShortRounds + 2000;
  int rounds_ = 0;
};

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

// A new handle's bytes: those it probes, those it records, and whether it
// records them as one exclusive lock (reads and writes, shares nothing).
struct Sharing {
  unsigned probe = 0;
  unsigned record = 0;
  bool exclusive = false;
};

Sharing sharing_of(unsigned access, unsigned share) noexcept {
  Sharing s;
  if (access & kAccessRead) s.probe |= bit(kRefusesRead), s.record |= bit(kHoldsRead);
  if (access & kAccessWrite) s.probe |= bit(kRefusesWrite), s.record |= bit(kHoldsWrite);
  if (!(share & kShareRead)) s.probe |= bit(kHoldsRead), s.record |= bit(kRefusesRead);
  if (!(share & kShareWrite)) s.probe |= bit(kHoldsWrite), s.record |= bit(kRefusesWrite);
  if (!(share & kShareDelete)) s.record |= bit(kRefusesDelete);
  s.exclusive = (access & (kAccessRead | kAccessWrite)) == (kAccessRead | kAccessWrite) &&
                (share & (kShareRead | kShareWrite | kShareDelete)) == 0;
  return s;
}

// The quick way, for a descriptor that can read and write: probe by taking
// exclusive locks, record, give back the rest. False (nothing held) when
// anything was in the way; the gate then decides.
bool claim_quickly(int fd, const Sharing& s) noexcept {
  if (s.exclusive) return set_locks(fd, F_WRLCK, kExclusiveRecord);
  if (set_locks(fd, F_WRLCK, s.probe) && set_locks(fd, F_RDLCK, s.record) &&
      set_locks(fd, F_UNLCK, s.probe & ~s.record))
    return true;
  drop_locks(fd);
  return false;
}

// The way through the gate: record, then probe. Waits out opens under way and
// fails on another handle's record. A descriptor without read access cannot
// take shared locks: such a handle (a file the process may write but not read)
// probes and goes unrecorded.
bool claim_at_gate(int fd, const Sharing& s, bool can_lock) noexcept {
  Patience patience;
  for (;;) {
    Seen seen = Seen::kNothing;
    if (!can_lock) {
      seen = look_at(fd, s.probe);
      if (seen == Seen::kNothing) return true;
    } else if (s.exclusive) {
      if (set_locks(fd, F_WRLCK, kExclusiveRecord)) return true;
      seen = look_at(fd, kExclusiveRecord);
    } else if (!set_locks(fd, F_RDLCK, s.record)) {
      drop_locks(fd);
      seen = look_at(fd, s.record);
    } else {
      seen = look_at(fd, s.probe);
      if (seen == Seen::kNothing) return true;
      drop_locks(fd);
    }
    if (seen == Seen::kRecord || !patience.wait()) return false;
  }
}

// Checks the new handle's access and sharing against every open handle and, when
// they agree, records its own.
bool claim_sharing(int fd, unsigned access, unsigned share, bool can_lock) noexcept {
  const Sharing s = sharing_of(access, share);
  if (can_lock && (access & kAccessWrite) && s.probe != 0 && claim_quickly(fd, s)) return true;
  Gate gate(fd);
  return gate.held() && claim_at_gate(fd, s, can_lock);
}

// Whether a handle refuses the file's deletion, checked under the gate. Shared
// locks on the exclusive byte and the read and write bytes hold off the opens
// that take the quick way (they wait for the gate) while the caller deletes.
// True when the file may go; the caller drops the locks before the gate.
bool deletion_allowed(int fd) noexcept {
  Patience patience;
  for (;;) {
    Seen seen = Seen::kNothing;
    if (set_locks(fd, F_RDLCK, kExclusiveRecord)) {
      seen = look_at(fd, bit(kRefusesDelete));
      if (seen == Seen::kNothing) return true;
    } else {
      seen = look_at(fd, kExclusiveRecord);
    }
    drop_locks(fd);
    if (seen == Seen::kRecord || !patience.wait()) return false;
  }
}

// The blocking wait of a non-blocking descriptor (a FIFO or a device): false
// when poll() fails.
bool wait_until_ready(int fd, short events) noexcept {
  struct pollfd ready = {fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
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
  // A folder opens for reading only (for writing, open() refuses it with
  // EISDIR); the size matters only to a truncation.
  const bool truncate = disposition == Disposition::kCreateAlways ||
                        disposition == Disposition::kTruncateExisting;
  struct stat info;
  info.st_size = 0;
  if ((!(access & kAccessWrite) || truncate) && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    close(fd);
    set_error(error, FsError::kAccessDenied);
    return nullptr;
  }
  if (!claim_sharing(fd, access, share, can_lock)) {
    close(fd);  // also drops any lock taken so far
    set_error(error, FsError::kSharingViolation);
    return nullptr;
  }
  // Truncation waits until the sharing check has passed, so that a refused open
  // never cuts a file that another handle holds.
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
      if (errno == EINTR || (errno == EAGAIN && wait_until_ready(file->fd, POLLIN))) continue;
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
      if (errno == EINTR || (errno == EAGAIN && wait_until_ready(file->fd, POLLOUT))) continue;
      ok = false;
    } else {
      total += static_cast<size_t>(n);
    }
  }
  if (done) *done = total;
  return ok;
}

bool append_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept {
  size_t total = 0;
  bool ok = file != nullptr;
  bool by_request = true;  // RWF_APPEND: Linux 4.16 and later
  while (ok && total < size) {
    struct iovec chunk = {const_cast<char*>(static_cast<const char*>(data) + total), size - total};
    ssize_t n = -1;
    if (by_request) {
      n = pwritev2(file->fd, &chunk, 1, -1, RWF_APPEND);
      if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
        by_request = false;
        continue;
      }
    } else {
      n = lseek(file->fd, 0, SEEK_END) < 0 ? -2 : write(file->fd, chunk.iov_base, chunk.iov_len);
    }
    if (n == -1) {
      if (errno == EINTR || (errno == EAGAIN && wait_until_ready(file->fd, POLLOUT))) continue;
      ok = false;
    } else if (n < 0) {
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
  bool ok = false;
  {
    Gate gate(fd);
    if (!gate.held() || !deletion_allowed(fd)) {
      set_error(error, FsError::kSharingViolation);
    } else {
      ok = unlink(native.get()) == 0;
      if (!ok) set_error(error, path_error(errno, native.get()));
      drop_locks(fd);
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
