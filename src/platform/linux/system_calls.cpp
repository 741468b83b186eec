// The system-call table of the Linux backend and the functions that call
// through it. Built twice, as the allocator is: as shipped, and with
// QZUTIL_TEST_HOOKS for the test programs, where each call first asks the fault
// plan whether it is to fail.
#include "platform/linux/system_calls.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#ifdef QZUTIL_TEST_HOOKS
#include <atomic>
#endif

namespace qz::os::sys {

namespace {

// The system's own calls, with the signatures of the table.
int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int system_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

constexpr Table kSystemTable = {
    system_open, ::close,  ::read,      ::write,    ::pwritev2,      ::lseek,    system_lock,
    ::flock,     ::fsync,  ::fdatasync, ::ftruncate, ::unlink,       ::mkdir,    ::fstat,
    ::stat,      ::lstat,  ::statx,     ::faccessat, ::readlink,     ::futimens, ::opendir,
    ::readdir,   ::closedir, ::poll,    ::inotify_init1, ::inotify_add_watch, ::inotify_rm_watch,
};

Table table = kSystemTable;

#ifdef QZUTIL_TEST_HOOKS
struct Fault {
  std::atomic<long> calls{0};
  std::atomic<long> fail_at{0};  // the call count that fails; 0: none
  std::atomic<bool> from{false};  // also every call after it
  std::atomic<int> error{0};
};

Fault faults[static_cast<unsigned>(Call::kCount)];
std::atomic<long long> bytes_left{-1};  // -1: no limit
std::atomic<int> bytes_error{0};

// The errno this call of `call` fails with, or 0 when it goes through.
int injected_error(Call call) noexcept {
  Fault& fault = faults[static_cast<unsigned>(call)];
  const long n = ++fault.calls;
  const long at = fault.fail_at.load();
  if (at == 0 || (fault.from.load() ? n < at : n != at)) return 0;
  return fault.error.load();
}

// How many of `size` bytes a write may store under the byte limit; 0 with
// *error set when the limit is used up.
size_t writable(size_t size, int* error) noexcept {
  long long left = bytes_left.load();
  while (left >= 0) {
    if (left == 0 && size > 0) {
      *error = bytes_error.load();
      return 0;
    }
    const long long take = static_cast<long long>(size) < left ? static_cast<long long>(size) : left;
    if (bytes_left.compare_exchange_weak(left, left - take)) return static_cast<size_t>(take);
  }
  return size;
}
#else
constexpr int injected_error(Call) noexcept { return 0; }
constexpr size_t writable(size_t size, int*) noexcept { return size; }
#endif

// Makes one call of kind `call` through `make`, retrying it while it fails with
// EINTR; an injected failure is reported as the call's own would be.
template <class Result, class Make>
Result with_retry(Call call, Result failed, Make make) noexcept {
  for (;;) {
    const int error = injected_error(call);
    Result result = failed;
    if (error != 0) {
      errno = error;
    } else {
      result = make();
    }
    if (result != failed || errno != EINTR) return result;
  }
}

}  // namespace

int open(const char* path, int flags, mode_t mode) noexcept {
  return with_retry(Call::kOpen, -1, [&] { return table.open(path, flags, mode); });
}

int close(int fd) noexcept {
  const int error = injected_error(Call::kClose);
  if (error != 0) {
    // The descriptor is released all the same, as Linux releases it whatever
    // close() reports.
    table.close(fd);
    errno = error;
    return error == EINTR ? 0 : -1;
  }
  const int result = table.close(fd);
  return result != 0 && errno == EINTR ? 0 : result;
}

ssize_t read(int fd, void* data, size_t size) noexcept {
  return with_retry(Call::kRead, ssize_t(-1), [&] { return table.read(fd, data, size); });
}

ssize_t write(int fd, const void* data, size_t size) noexcept {
  return with_retry(Call::kWrite, ssize_t(-1), [&]() -> ssize_t {
    int error = 0;
    const size_t allowed = writable(size, &error);
    if (error != 0) {
      errno = error;
      return -1;
    }
    return table.write(fd, data, allowed);
  });
}

ssize_t pwritev2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) noexcept {
  return with_retry(Call::kWrite, ssize_t(-1), [&]() -> ssize_t {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    int error = 0;
    size_t allowed = writable(total, &error);
    if (error != 0) {
      errno = error;
      return -1;
    }
    if (allowed == total) return table.pwritev2(fd, pieces, count, offset, flags);
    // Under a byte limit: the pieces cut to what may still be stored.
    constexpr int kMaxPieces = 16;
    struct iovec cut[kMaxPieces];
    int used = 0;
    for (int i = 0; i < count && used < kMaxPieces && allowed > 0; ++i) {
      cut[used] = pieces[i];
      if (cut[used].iov_len > allowed) cut[used].iov_len = allowed;
      allowed -= cut[used].iov_len;
      ++used;
    }
    return table.pwritev2(fd, cut, used, offset, flags);
  });
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
  return with_retry(Call::kSeek, off_t(-1), [&] { return table.lseek(fd, offset, whence); });
}

int lock(int fd, int command, struct flock* lock) noexcept {
  return with_retry(Call::kLock, -1, [&] { return table.lock(fd, command, lock); });
}

int flock(int fd, int operation) noexcept {
  return with_retry(Call::kLock, -1, [&] { return table.flock(fd, operation); });
}

int fsync(int fd) noexcept {
  return with_retry(Call::kSync, -1, [&] { return table.fsync(fd); });
}

int fdatasync(int fd) noexcept {
  return with_retry(Call::kSync, -1, [&] { return table.fdatasync(fd); });
}

int ftruncate(int fd, off_t length) noexcept {
  return with_retry(Call::kTruncate, -1, [&] { return table.ftruncate(fd, length); });
}

int unlink(const char* path) noexcept {
  return with_retry(Call::kUnlink, -1, [&] { return table.unlink(path); });
}

int mkdir(const char* path, mode_t mode) noexcept {
  return with_retry(Call::kMkdir, -1, [&] { return table.mkdir(path, mode); });
}

int fstat(int fd, struct stat* info) noexcept {
  return with_retry(Call::kStat, -1, [&] { return table.fstat(fd, info); });
}

int stat(const char* path, struct stat* info) noexcept {
  return with_retry(Call::kStat, -1, [&] { return table.stat(path, info); });
}

int lstat(const char* path, struct stat* info) noexcept {
  return with_retry(Call::kStat, -1, [&] { return table.lstat(path, info); });
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* info) noexcept {
  return with_retry(Call::kStat, -1, [&] { return table.statx(dirfd, path, flags, mask, info); });
}

int faccessat(int dirfd, const char* path, int mode, int flags) noexcept {
  return with_retry(Call::kStat, -1, [&] { return table.faccessat(dirfd, path, mode, flags); });
}

ssize_t readlink(const char* path, char* target, size_t size) noexcept {
  return with_retry(Call::kStat, ssize_t(-1), [&] { return table.readlink(path, target, size); });
}

int futimens(int fd, const struct timespec times[2]) noexcept {
  return with_retry(Call::kTimes, -1, [&] { return table.futimens(fd, times); });
}

DIR* opendir(const char* path) noexcept {
  return with_retry(Call::kDirectory, static_cast<DIR*>(nullptr), [&] { return table.opendir(path); });
}

struct dirent* readdir(DIR* folder) noexcept {
  // The end of the folder is a null without an error: errno tells them apart.
  for (;;) {
    const int error = injected_error(Call::kDirectory);
    if (error != 0) {
      errno = error;
      if (error == EINTR) continue;
      return nullptr;
    }
    const int before = errno;
    errno = 0;
    struct dirent* entry = table.readdir(folder);
    if (entry == nullptr && errno == EINTR) continue;
    if (entry != nullptr || errno == 0) errno = before;
    return entry;
  }
}

int closedir(DIR* folder) noexcept {
  const int result = table.closedir(folder);
  return result != 0 && errno == EINTR ? 0 : result;
}

int poll(struct pollfd* fds, nfds_t count, int timeout_ms) noexcept {
  const int error = injected_error(Call::kPoll);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return table.poll(fds, count, timeout_ms);
}

int inotify_init1(int flags) noexcept {
  return with_retry(Call::kInotify, -1, [&] { return table.inotify_init1(flags); });
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
  return with_retry(Call::kInotify, -1, [&] { return table.inotify_add_watch(fd, path, mask); });
}

int inotify_rm_watch(int fd, int watch) noexcept {
  return with_retry(Call::kInotify, -1, [&] { return table.inotify_rm_watch(fd, watch); });
}

}  // namespace qz::os::sys

#ifdef QZUTIL_TEST_HOOKS
namespace qz::os::test_hooks {

using sys::faults;

sys::Table& system_call_table() noexcept { return sys::table; }

void fail_call(Call call, long nth, int error) noexcept {
  sys::Fault& fault = faults[static_cast<unsigned>(call)];
  fault.from = false;
  fault.error = error;
  fault.fail_at = nth <= 0 ? 0 : fault.calls.load() + nth;
}

void fail_calls_from(Call call, long nth, int error) noexcept {
  sys::Fault& fault = faults[static_cast<unsigned>(call)];
  fault.from = true;
  fault.error = error;
  fault.fail_at = nth <= 0 ? 0 : fault.calls.load() + nth;
}

void limit_written_bytes(long bytes, int error) noexcept {
  sys::bytes_error = error;
  sys::bytes_left = bytes < 0 ? -1 : bytes;
}

long calls(Call call) noexcept { return faults[static_cast<unsigned>(call)].calls.load(); }

void reset_system_calls() noexcept {
  for (sys::Fault& fault : faults) {
    fault.fail_at = 0;
    fault.from = false;
  }
  sys::bytes_left = -1;
  sys::table = sys::kSystemTable;
}

}  // namespace qz::os::test_hooks
#endif
