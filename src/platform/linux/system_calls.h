// The system calls of the Linux backend, all reachable from one table.
//
// Every call the backend makes to the kernel for files, locks, folders and
// change notification goes through the functions below, which call the entries
// of one table of function pointers. A test build (QZUTIL_TEST_HOOKS, the object
// linked into the test programs only) can replace entries and make chosen calls
// fail, so that every failure path of the file layer, the text streams, the
// journal and the status channel can be reached; the shipped library has the
// table and no hooks.
//
// Each function returns what the system call returns, with errno set on
// failure, except that EINTR is retried (the call is made again) by every
// function but close() and poll(): close() releases the descriptor even when
// interrupted, so EINTR counts as done; poll() hands EINTR to its caller, which
// knows how much of its timeout is left.
#pragma once

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

namespace qz::os::sys {

// The kinds of calls a test can make fail, each naming the functions it covers.
enum class Call : unsigned {
  kOpen,       // open
  kClose,      // close
  kRead,       // read
  kWrite,      // write, pwritev2
  kSeek,       // lseek
  kLock,       // fcntl with F_OFD_SETLK / F_OFD_GETLK, flock
  kSync,       // fsync, fdatasync
  kTruncate,   // ftruncate
  kUnlink,     // unlink
  kMkdir,      // mkdir
  kStat,       // fstat, stat, lstat, statx, faccessat, readlink
  kTimes,      // futimens
  kDirectory,  // opendir, readdir
  kPoll,       // poll
  kInotify,    // inotify_init1, inotify_add_watch, inotify_rm_watch
  kCount
};

// The table: one entry per system call, initially the system's own.
struct Table {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* data, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  ssize_t (*pwritev2)(int fd, const struct iovec* pieces, int count, off_t offset, int flags);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*lock)(int fd, int command, struct flock* lock);  // fcntl with a lock command
  int (*flock)(int fd, int operation);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*statx)(int dirfd, const char* path, int flags, unsigned mask, struct statx* info);
  int (*faccessat)(int dirfd, const char* path, int mode, int flags);
  ssize_t (*readlink)(const char* path, char* target, size_t size);
  int (*futimens)(int fd, const struct timespec times[2]);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
  int (*inotify_init1)(int flags);
  int (*inotify_add_watch)(int fd, const char* path, uint32_t mask);
  int (*inotify_rm_watch)(int fd, int watch);
};

int open(const char* path, int flags, mode_t mode = 0) noexcept;
int close(int fd) noexcept;
ssize_t read(int fd, void* data, size_t size) noexcept;
ssize_t write(int fd, const void* data, size_t size) noexcept;
ssize_t pwritev2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) noexcept;
off_t lseek(int fd, off_t offset, int whence) noexcept;
int lock(int fd, int command, struct flock* lock) noexcept;
int flock(int fd, int operation) noexcept;
int fsync(int fd) noexcept;
int fdatasync(int fd) noexcept;
int ftruncate(int fd, off_t length) noexcept;
int unlink(const char* path) noexcept;
int mkdir(const char* path, mode_t mode) noexcept;
int fstat(int fd, struct stat* info) noexcept;
int stat(const char* path, struct stat* info) noexcept;
int lstat(const char* path, struct stat* info) noexcept;
int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* info) noexcept;
int faccessat(int dirfd, const char* path, int mode, int flags) noexcept;
ssize_t readlink(const char* path, char* target, size_t size) noexcept;
int futimens(int fd, const struct timespec times[2]) noexcept;
DIR* opendir(const char* path) noexcept;
// The next entry; null at the end (errno unchanged) or on failure (errno set).
struct dirent* readdir(DIR* folder) noexcept;
int closedir(DIR* folder) noexcept;
int poll(struct pollfd* fds, nfds_t count, int timeout_ms) noexcept;
int inotify_init1(int flags) noexcept;
int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept;
int inotify_rm_watch(int fd, int watch) noexcept;

}  // namespace qz::os::sys

// Test hooks, present only in the test build of system_calls.cpp. The faults
// hold for every thread of the process until cleared; a child process started
// by a test begins without any.
namespace qz::os::test_hooks {

using sys::Call;

// The table the functions call through, for a test to replace entries (keep a
// copy and assign it back, or call reset_system_calls()).
sys::Table& system_call_table() noexcept;

// Makes the nth call of `call` from now fail with `error` (1 = the next one);
// the calls before and after it go through.
void fail_call(Call call, long nth, int error) noexcept;
// Makes every call of `call` from the nth one on fail with `error`.
void fail_calls_from(Call call, long nth, int error) noexcept;
// A full disk: the writes (kWrite) store `bytes` more bytes in all; the write
// that reaches the limit stores what still fits and returns that count, and
// every write after it fails with `error` (ENOSPC, say).
void limit_written_bytes(long bytes, int error) noexcept;
// Calls of `call` made so far, failed ones and retries included.
long calls(Call call) noexcept;
// Clears every fault and the byte limit and puts the system's own entries back
// in the table.
void reset_system_calls() noexcept;

}  // namespace qz::os::test_hooks
