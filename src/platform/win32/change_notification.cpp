// Change notification with FindFirstChangeNotificationW on the folder, no
// subtree, filter FILE_NOTIFY_CHANGE_LAST_WRITE.
//
// A signalled wait re-arms the handle with FindNextChangeNotification at once,
// before it returns: not every implementation keeps the changes that happen
// between the signal and the re-arm (Wine drops them), and a caller looks at
// the files only after the wait returned, so every change is then either seen
// by that look or signals the next wait. renew() reports the re-arm's outcome.
#include "platform/change_notification.h"

#include "platform/win32/internal.h"

namespace qz::os {

ChangeNotification::ChangeNotification(const WCHAR* folder) noexcept : handle_(-1) {
  if (folder == nullptr) return;
  HANDLE h = FindFirstChangeNotificationW(folder, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (h != INVALID_HANDLE_VALUE && h != nullptr) handle_ = reinterpret_cast<intptr_t>(h);
}

ChangeNotification::~ChangeNotification() {
  if (valid()) FindCloseChangeNotification(reinterpret_cast<HANDLE>(handle_));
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
