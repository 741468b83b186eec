// Change notification on a folder and plain waiting.
//
// A ChangeNotification watches one folder (not its subfolders) for changes of
// the data or the last-write time of the files directly in it. It starts
// unsignalled; the first change after it was set up signals it, and it stays
// signalled until renew(). A signalled wait already watches for the next change
// before it returns, so the changes that happen after it and before renew()
// signal the next wait: a caller that looks at the files after each signalled
// wait never misses a change.
#pragma once

#include <cstdint>

#include "qzutil.h"

namespace qz::os {

// A timeout that never runs out.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class WaitResult { kSignalled, kTimeout, kFailed };

class ChangeNotification {
 public:
  // Sets up the watch on `folder` (UTF-16; on Linux the backslash and the slash
  // both separate folders). valid() tells whether that succeeded.
  explicit ChangeNotification(const WCHAR* folder) noexcept;
  ~ChangeNotification();
  ChangeNotification(const ChangeNotification&) = delete;
  ChangeNotification& operator=(const ChangeNotification&) = delete;

  bool valid() const noexcept;
  // Waits up to timeout_ms milliseconds (kWaitForever: no limit) until the
  // notification is signalled. kFailed when it is not valid or the wait failed.
  WaitResult wait(uint32_t timeout_ms) noexcept;
  // Re-arms the notification for the next change; false on failure.
  bool renew() noexcept;

 private:
  intptr_t handle_;    // the backend's handle (an inotify descriptor, a Win32 handle)
  bool signalled_ = false;
  bool rearm_failed_ = false;  // the backend could not watch for the next change
};

// Blocks the calling thread for `milliseconds`.
void sleep_milliseconds(uint32_t milliseconds) noexcept;

}  // namespace qz::os
