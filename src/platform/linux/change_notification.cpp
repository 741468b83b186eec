// Change notification with inotify: a watch on the folder for IN_MODIFY (data
// written or cut) and IN_ATTRIB (last-write time set), which inotify reports
// for the entries directly in the folder only.
//
// A signalled wait drains the queued events before it returns, so every event
// queued after that point (a change the caller's following look at the files
// may already have missed) signals the next wait; renew() only clears the
// signalled state.
#include "platform/linux/internal.h"
#include "platform/change_notification.h"

#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace qz::os {
namespace {

constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;

int64_t now_ms() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads every queued event. False when the watch is gone (the folder was
// deleted or unmounted), so that no further change can ever be reported.
bool drain(int fd) noexcept {
  alignas(inotify_event) char events[4096];
  bool watch_alive = true;
  for (int round = 0; round < 64; ++round) {
    const ssize_t got = sys::read(fd, events, sizeof events);
    if (got <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      if (event.mask & IN_IGNORED) watch_alive = false;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return watch_alive;
}

}  // namespace

ChangeNotification::ChangeNotification(const WCHAR* folder) noexcept : handle_(-1) {
  if (folder == nullptr) return;
  NativePath path(folder);
  if (!path.ok()) return;  // also the empty text, which names no folder
  const int fd = sys::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (sys::inotify_add_watch(fd, path.get(), kEvents) < 0) {
    sys::close(fd);
    return;
  }
  handle_ = fd;
}

ChangeNotification::~ChangeNotification() {
  if (handle_ >= 0) sys::close(static_cast<int>(handle_));
}

bool ChangeNotification::valid() const noexcept { return handle_ >= 0; }

WaitResult ChangeNotification::wait(uint32_t timeout_ms) noexcept {
  if (signalled_) return WaitResult::kSignalled;
  if (handle_ < 0 || rearm_failed_) return WaitResult::kFailed;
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
      // A watch that is gone (the folder was deleted) reports this change,
      // and then no more: the renewal fails.
      if (!drain(fd)) rearm_failed_ = true;
      signalled_ = true;
      return WaitResult::kSignalled;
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
