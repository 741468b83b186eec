// Change notification with FindFirstChangeNotificationW on the folder, no
// subtree, filter FILE_NOTIFY_CHANGE_LAST_WRITE. The handle serves every wait of
// its object on the same folder; each watch() first drops the signals of the
// changes that came before it.
//
// A signalled wait re-arms the handle with FindNextChangeNotification at once,
// before it returns: not every implementation keeps the changes that happen
// between the signal and the re-arm (Wine drops them), and a caller looks at
// the files only after the wait returned, so every change is then either seen
// by that look or signals the next wait. renew() reports the re-arm's outcome.
#include "platform/change_notification.h"

#include "platform/win32/internal.h"
#include "runtime/bounded.h"

namespace qz::os {

namespace {

// Signals left from earlier changes are dropped; a folder that keeps changing
// faster than this is looked at by the caller anyway.
constexpr int kMostStaleSignals = 64;

bool same_text(const WCHAR* a, const WCHAR* b) noexcept {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

ChangeNotification::ChangeNotification(const WCHAR* folder) noexcept { watch(folder); }

ChangeNotification::~ChangeNotification() { close_handle(); }

void ChangeNotification::close_handle() noexcept {
  if (valid()) FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  folder_[0] = 0;
}

bool ChangeNotification::watch(const WCHAR* folder, FileHandle file) noexcept {
  const bool reusable = valid() && !rearm_failed_ && folder != nullptr && same_text(folder, folder_);
  signalled_ = rearm_failed_ = gone_ = false;
  file_ = file;
  if (reusable) {
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    for (int i = 0; i < kMostStaleSignals && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; ++i) {
      if (!FindNextChangeNotification(h)) {
        close_handle();
        break;
      }
    }
    if (valid()) return true;
  }
  close_handle();
  if (folder == nullptr) return false;
  HANDLE h = FindFirstChangeNotificationW(reinterpret_cast<const wchar_t*>(folder), FALSE,
                                          FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  if (!copy_text(folder_, sizeof folder_ / sizeof folder_[0], folder)) folder_[0] = 0;
  return true;
}

bool ChangeNotification::valid() const noexcept { return handle_ != -1; }

WaitResult ChangeNotification::wait(uint32_t timeout_ms) noexcept {
  if (!valid()) return WaitResult::kFailed;
  if (signalled_) return WaitResult::kSignalled;
  switch (WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), timeout_ms)) {
    case WAIT_OBJECT_0:
      signalled_ = true;
      rearm_failed_ = FindNextChangeNotification(reinterpret_cast<HANDLE>(handle_)) == 0;
      return WaitResult::kSignalled;
    case WAIT_TIMEOUT:
      return WaitResult::kTimeout;
    default:
      return WaitResult::kFailed;
  }
}

bool ChangeNotification::renew() noexcept {
  signalled_ = false;
  return valid() && !rearm_failed_;
}

void sleep_milliseconds(uint32_t milliseconds) noexcept { Sleep(milliseconds); }

}  // namespace qz::os
