// Change notification on a folder and plain waiting.
//
// A ChangeNotification watches one folder (not its subfolders) for changes of
// the data or the last-write time of the files directly in it. It is made to
// be kept: each wait begins with watch(), which reuses the system object of
// earlier waits where it serves (a status channel's waits cost no new system
// object then: on Linux one inotify instance per thread, on Windows the
// object's own handle while it watches the same folder) and drops every change
// noticed before the call.
// After watch() it is unsignalled; the first change signals it, and it stays
// signalled until renew(). A signalled wait already watches for the next change
// before it returns, so the changes that happen after it and before renew()
// signal the next wait: a caller that looks at the files after each signalled
// wait never misses a change.
#pragma once

#include <cstdint>

#include "platform/file_system.h"
#include "qzutil.h"
#include "runtime/limits.h"

namespace qz::os {

// A timeout that never runs out.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// kGone: the file given to watch() was deleted, or the folder itself was
// deleted or moved, so no change of that file can come any more (Linux; on
// Windows the library's handles forbid both while a wait holds the file).
enum class WaitResult { kSignalled, kTimeout, kFailed, kGone };

class ChangeNotification {
 public:
  // Not watching anything yet: valid() is false until a watch() succeeds.
  ChangeNotification() noexcept = default;
  // The same as watch(folder) on a new object.
  explicit ChangeNotification(const WCHAR* folder) noexcept;
  ~ChangeNotification();
  ChangeNotification(const ChangeNotification&) = delete;
  ChangeNotification& operator=(const ChangeNotification&) = delete;

  // Starts a wait on `folder` (UTF-16; on Linux the backslash and the slash
  // both separate folders): watches it, keeping the system object of an earlier
  // watch() of this object where it serves, drops the changes noticed before,
  // and leaves the notification unsignalled. `file`, when given, is an open file
  // in that folder whose deletion ends the waits with kGone. False (and valid()
  // false) when the folder cannot be watched.
  bool watch(const WCHAR* folder, FileHandle file = nullptr) noexcept;
  bool valid() const noexcept;
  // Waits up to timeout_ms milliseconds (kWaitForever: no limit) until the
  // notification is signalled. Events that are not changes of data or times
  // (another file deleted) do not end the wait, nor restart its time. kFailed
  // when it is not valid or the wait failed.
  WaitResult wait(uint32_t timeout_ms) noexcept;
  // Re-arms the notification for the next change; false on failure.
  bool renew() noexcept;

 private:
  void close_handle() noexcept;

  // Each backend uses the fields it needs.
  intptr_t handle_ = -1;                   // the inotify instance watched in, a Win32 handle
  [[maybe_unused]] int watch_ = -1;        // Linux: the watch descriptor of the folder
  [[maybe_unused]] FileHandle file_ = nullptr;
  bool signalled_ = false;
  bool rearm_failed_ = false;              // the backend could not watch for the next change
  bool gone_ = false;                      // the file or the folder is gone
  [[maybe_unused]] WCHAR folder_[kMaxPath] = {};  // Windows: the folder handle_ watches
};

// Blocks the calling thread for `milliseconds`.
void sleep_milliseconds(uint32_t milliseconds) noexcept;

}  // namespace qz::os
