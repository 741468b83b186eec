// Waiting until a status channel holds a given value. The wait sleeps on a
// change notification for the status file's folder; after each change it looks
// whether the file's last-write time has moved since the wait began and, if so,
// reads the value and compares it with the expected one.
#include <cstring>

#include "files/status_channel.h"
#include "frame/allocator.h"
#include "paths/path_parts.h"
#include "platform/os.h"

namespace qz {
namespace {

enum class Check { kMatch, kNoMatch, kFailure };
enum WaitOutcome { kWaitMatch = 0, kWaitTimeout = 1, kWaitFailure = 2 };

// The time test: false when the last-write time still equals the baseline.
// A time that cannot be read counts as changed.
bool written_since(QZ_STATUSFILE* status, uint64_t baseline) noexcept {
  uint64_t now = 0;
  return !os::file_times(status_handle(status), nullptr, nullptr, &now) || now != baseline;
}

// Reads up to `size` bytes from offset 0 into a zeroed block of size + 1 bytes.
// On success *got holds the bytes read; the caller releases *block.
bool read_block(QZ_STATUSFILE* status, size_t size, char** block, size_t* got) noexcept {
  *block = allocate_array<char>(size + 1);
  return *block != nullptr && read_value(status, *block, size, got);
}

// The value, as a whole, equals the text expected (compared as zero-terminated texts).
struct TextCheck {
  const char* expected;
  Check operator()(QZ_STATUSFILE* status) const noexcept {
    uint64_t size = 0;
    if (!os::file_size(status_handle(status), &size) || size >= 0xFFFFFFFFu) return Check::kFailure;
    char* block = nullptr;
    size_t got = 0;
    const bool read = read_block(status, static_cast<size_t>(size), &block, &got);
    const Check outcome = !read ? Check::kFailure : std::strcmp(expected, block) == 0 ? Check::kMatch : Check::kNoMatch;
    release(block);
    return outcome;
  }
};

// The first `size` bytes of the value equal the bytes expected; a shorter value
// never matches.
struct DataCheck {
  const void* expected;
  size_t size;
  Check operator()(QZ_STATUSFILE* status) const noexcept {
    char* block = nullptr;
    size_t got = 0;
    const bool read = read_block(status, size, &block, &got);
    const Check outcome = !read                                                        ? Check::kFailure
                          : got == size && std::memcmp(expected, block, size) == 0 ? Check::kMatch
                                                                                     : Check::kNoMatch;
    release(block);
    return outcome;
  }
};

// The wait. The record's change notification is kept from one wait to the
// next, so that a wait on a status channel costs no new system object; each
// wait sets it up anew on the folder (dropping what it noticed before), before
// the first look at the value, so that a write landing between that look and
// the first wait still wakes the wait. A status file that is deleted, or whose
// folder is deleted or moved, can never take the value: the wait fails.
template <class Compare>
int wait_for_value(QZ_STATUSFILE* status, const Compare& compare, DWORD timeout) noexcept {
  uint64_t baseline = 0;
  if (!os::file_times(status_handle(status), nullptr, nullptr, &baseline)) return kWaitFailure;
  char folder[kMaxPath];
  if (directory_name(status->path, folder, kMaxPath) < 0) folder[0] = 0;
  WCHAR wide_folder[kMaxPath];
  if (!status_path_to_wide(folder, wide_folder)) return kWaitFailure;
  os::ChangeNotification& notification = status_record(status)->notification;
  if (!notification.watch(wide_folder, status_handle(status))) return kWaitFailure;
  Check outcome = compare(status);
  while (outcome == Check::kNoMatch) {
    switch (notification.wait(timeout)) {
      case os::WaitResult::kTimeout:
        return kWaitTimeout;
      case os::WaitResult::kFailed:
      case os::WaitResult::kGone:
        return kWaitFailure;
      case os::WaitResult::kSignalled:
        break;
    }
    if (written_since(status, baseline)) outcome = compare(status);
    if (outcome == Check::kNoMatch && !notification.renew()) return kWaitFailure;
  }
  return outcome == Check::kMatch ? kWaitMatch : kWaitFailure;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_StatusIsStringWaitA(QZ_STATUSFILE* status, const char* expected, DWORD timeout) {
  if (status == nullptr || expected == nullptr) return qz::kWaitFailure;
  return qz::wait_for_value(status, qz::TextCheck{expected}, timeout);
}

QZ_API int QZ_StatusIsStringWaitW(QZ_STATUSFILE* status, const WCHAR* expected, DWORD timeout) {
  if (status == nullptr || expected == nullptr) return qz::kWaitFailure;
  const qz::ShiftJisCopy narrow(expected);
  if (narrow.get() == nullptr) return qz::kWaitFailure;
  return qz::wait_for_value(status, qz::TextCheck{narrow.get()}, timeout);
}

QZ_API int QZ_StatusIsDataWait(QZ_STATUSFILE* status, const void* expected, DWORD size, DWORD timeout) {
  if (status == nullptr || expected == nullptr) return qz::kWaitFailure;
  return qz::wait_for_value(status, qz::DataCheck{expected, size}, timeout);
}

}  // extern "C"
