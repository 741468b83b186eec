// Change notification with inotify: a watch on the folder for IN_MODIFY (data
// written or cut) and IN_ATTRIB (last-write time set) of the entries directly in
// it, and for what ends a status channel: IN_DELETE (an entry deleted: the
// watched file, when its link count is then 0) and the folder itself deleted or
// moved.
//
// One inotify instance per thread serves every wait the thread makes:
// creating and closing an instance costs milliseconds (the close waits for the
// kernel's grace period), which would cap a ping-pong between two processes at
// a few hundred round trips a second, and instances are few per user (128 by
// default), so they are not kept one per channel. A thread waits on one
// channel at a time, so one queue serves all. The instance is close-on-exec and
// closed when its thread ends; a forked child, which would share its parent's
// queue and steal its events, makes an instance of its own. Each watch() adds
// the watch again (inotify_add_watch on a watched folder only hands back its
// descriptor), so a watch the kernel dropped, or a folder made anew at the same
// path, is watched again, and it drains the events queued before it.
#include "platform/linux/internal.h"
#include "platform/change_notification.h"

#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace qz::os {

namespace {

constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB;
constexpr uint32_t kFolderEnds = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
constexpr uint32_t kEvents = kChanges | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int64_t now_ms() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What a batch of events means for a wait on the watch `watch`.
struct Events {
  bool changed = false;  // data or times of an entry changed (or events were lost)
  bool deleted = false;  // an entry of the folder was deleted
  bool folder_gone = false;
};

// Reads every queued event and sums them up. The events of other watches (one
// that an earlier watch() replaced) are ignored.
Events drain(int fd, int watch) noexcept {
  alignas(inotify_event) char buffer[4096];
  Events seen;
  for (;;) {
    const ssize_t got = sys::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) seen.changed = true;
      if (event.wd != watch) continue;
      if (event.mask & kChanges) seen.changed = true;
      if (event.mask & IN_DELETE) seen.deleted = true;
      if (event.mask & kFolderEnds) seen.folder_gone = true;
    }
  }
  return seen;
}

// The calling thread's inotify instance: made on first use, closed when the
// thread ends. A child's copy of its parent's descriptor is left alone (it may
// have been closed and its number reused since the fork); the child makes its own.
class ThreadInstance {
 public:
  ThreadInstance() noexcept = default;
  ~ThreadInstance() {
    if (fd_ >= 0 && owner_ == getpid()) sys::close(fd_);
  }
  ThreadInstance(const ThreadInstance&) = delete;
  ThreadInstance& operator=(const ThreadInstance&) = delete;

  // The instance, made when there is none; -1 when it cannot be made.
  int get() noexcept {
    if (fd_ >= 0 && owner_ == getpid()) return fd_;
    fd_ = sys::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    owner_ = getpid();
    return fd_;
  }
  // The instance if this process made one on this thread, else -1.
  int current() const noexcept { return fd_ >= 0 && owner_ == getpid() ? fd_ : -1; }

 private:
  int fd_ = -1;
  pid_t owner_ = 0;
};

thread_local ThreadInstance t_instance;

// True when the open file has no name left in any folder.
bool unlinked(FileHandle file) noexcept {
  struct stat info;
  return file != nullptr && sys::fstat(file->fd, &info) == 0 && info.st_nlink == 0;
}

}  // namespace

ChangeNotification::ChangeNotification(const WCHAR* folder) noexcept { watch(folder); }

ChangeNotification::~ChangeNotification() { close_handle(); }

// Removes the watch from the thread's instance (the instance stays for the
// thread's next wait). A watch in another thread's instance stays there until
// that thread's next wait drains it or the thread ends.
void ChangeNotification::close_handle() noexcept {
  if (handle_ >= 0 && watch_ >= 0 && handle_ == t_instance.current()) {
    sys::inotify_rm_watch(static_cast<int>(handle_), watch_);
  }
  handle_ = -1;
  watch_ = -1;
}

bool ChangeNotification::watch(const WCHAR* folder, FileHandle file) noexcept {
  signalled_ = rearm_failed_ = gone_ = false;
  file_ = file;
  NativePath path(folder);
  if (folder == nullptr || !path.ok()) {  // also the empty text, which names no folder
    close_handle();
    return false;
  }
  const int fd = t_instance.get();
  if (fd < 0) {
    handle_ = watch_ = -1;
    return false;
  }
  const int added = sys::inotify_add_watch(fd, path.get(), kEvents);
  if (added < 0) {
    close_handle();
    return false;
  }
  if (handle_ == fd && watch_ >= 0 && watch_ != added) sys::inotify_rm_watch(fd, watch_);
  handle_ = fd;
  watch_ = added;
  drain(fd, watch_);
  gone_ = unlinked(file_);
  return true;
}

bool ChangeNotification::valid() const noexcept { return handle_ >= 0; }

WaitResult ChangeNotification::wait(uint32_t timeout_ms) noexcept {
  if (signalled_) return WaitResult::kSignalled;
  if (handle_ < 0 || rearm_failed_) return WaitResult::kFailed;
  if (gone_) return WaitResult::kGone;
  const int fd = static_cast<int>(handle_);
  const bool forever = timeout_ms == kWaitForever;
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    int slice = -1;
    if (!forever) {
      const int64_t left = deadline - now_ms();
      slice = left <= 0 ? 0 : (left > 1 << 30 ? 1 << 30 : static_cast<int>(left));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = sys::poll(&entry, 1, slice);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kFailed;
    }
    if (ready > 0) {
      if (entry.revents & (POLLERR | POLLNVAL)) return WaitResult::kFailed;
      const Events seen = drain(fd, watch_);
      gone_ = seen.folder_gone || (seen.deleted && unlinked(file_));
      // A change that came with the end is reported first, so that the caller
      // still looks at what was written; the next wait reports the end.
      if (seen.changed) {
        signalled_ = true;
        return WaitResult::kSignalled;
      }
      if (gone_) return WaitResult::kGone;
      // Another entry deleted: the wait goes on, its time still running.
    }
    if (!forever && deadline - now_ms() <= 0) return WaitResult::kTimeout;
  }
}

bool ChangeNotification::renew() noexcept {
  signalled_ = false;
  return handle_ >= 0 && !rearm_failed_;
}

void sleep_milliseconds(uint32_t milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace qz::os
