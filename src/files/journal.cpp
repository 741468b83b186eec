// The journal: one call appends one time-stamped line "date time > message" to
// a text file in the folder named by QZ_JOURNAL_PATH (or TEMP), creating the
// missing folders. The file is opened and closed within the call, and held
// alone meanwhile: an open refused because another handle holds the file is
// tried again for a short while, and a line the file did not take whole is cut
// back out of it, so that a line is in the journal whole or not at all.
#include <cstring>

#include "datetime/formatting.h"
#include "files/queries.h"
#include "files/text_file.h"
#include "frame/allocator.h"
#include "frame/cp932.h"
#include "frame/text.h"
#include "paths/path_parts.h"
#include "platform/os.h"
#include "runtime/bounded.h"
#include "runtime/format.h"
#include "runtime/limits.h"
#include "runtime/literal.h"

namespace qz {
namespace {

// Capacity of the date and the time texts.
constexpr int kStampCapacity = 64;

// How long an open refused by the sharing of another handle (another writer of
// the journal at the same instant) is tried again, in milliseconds of pauses
// that start at kFirstPauseMs and double up to kLongestPauseMs: short enough
// that a writer who has waited long still gets its turn among writers who
// came later. A viewer that holds the file longer still makes the call fail,
// as the file's sharing says.
constexpr uint32_t kSharingRetryMs = 100;
constexpr uint32_t kFirstPauseMs = 1;
constexpr uint32_t kLongestPauseMs = 4;

// Opens path for appending; an open that another handle's sharing refuses is
// tried again until kSharingRetryMs of pauses have passed. *error tells why the
// last open failed.
template <class C>
QZ_TEXTFILE* open_for_appending(const C* path, DWORD encoding, os::FsError* error) noexcept {
  static constexpr auto kAppend = literal<C>("a");
  uint32_t paused = 0;
  for (uint32_t pause = kFirstPauseMs;; pause = pause * 2 < kLongestPauseMs ? pause * 2 : kLongestPauseMs) {
    *error = os::FsError::kNone;
    QZ_TEXTFILE* file = text_file_open(path, kAppend.text, encoding, error);
    if (file != nullptr || *error != os::FsError::kSharingViolation || paused >= kSharingRetryMs) return file;
    if (pause > kSharingRetryMs - paused) pause = kSharingRetryMs - paused;
    os::sleep_milliseconds(pause);
    paused += pause;
  }
}

// Units of a terminated text: the C library's strlen for narrow texts.
size_t units_of(const char* text) noexcept { return std::strlen(text); }
size_t units_of(const WCHAR* text) noexcept { return text_length(text); }

// Reads an environment value with `read` (a platform reader into a buffer of
// kMaxPath units) into out, in the caller's characters: straight for wide
// ones, converted to Shift-JIS for narrow ones (kTooLong also when the narrow
// form does not fit). On kNotSet and kTooLong out is not touched.
template <class Read>
os::EnvStatus read_value(Read read, WCHAR* out) noexcept {
  return read(out);
}
template <class Read>
os::EnvStatus read_value(Read read, char* out) noexcept {
  WCHAR wide[kMaxPath];
  const os::EnvStatus status = read(wide);
  if (status != os::EnvStatus::kSet) return status;
  return utf16_to_sjis(wide, out, kMaxPath) > 0 ? status : os::EnvStatus::kTooLong;
}

// The journal folder into folder[0..kMaxPath): QZ_JOURNAL_PATH, or the
// default folder when that is unset or empty (the empty text when there is
// none). False when a value does not fit.
template <class C>
bool journal_folder(C* folder) noexcept {
  static constexpr auto kVariable = literal<WCHAR>("QZ_JOURNAL_PATH");
  folder[0] = 0;
  os::EnvStatus status =
      read_value([](WCHAR* out) { return os::read_environment(kVariable.text, out, kMaxPath); }, folder);
  if (status == os::EnvStatus::kTooLong) return false;
  if (status == os::EnvStatus::kSet && folder[0] != 0) return true;
  folder[0] = 0;
  status = read_value([](WCHAR* out) { return os::read_temp_folder(out, kMaxPath); }, folder);
  if (status == os::EnvStatus::kNotSet) folder[0] = 0;
  return status != os::EnvStatus::kTooLong;
}

// The journal path in path[0..kMaxPath): the folder, a backslash and
// name, built in place. False when a value or the joined path does not fit.
template <class C>
bool journal_path(const C* name, C* path) noexcept {
  if (!journal_folder(path)) return false;
  const size_t folder = units_of(path);
  if (folder + 1 >= static_cast<size_t>(kMaxPath)) return false;
  path[folder] = C('\\');
  return copy_text(path + folder + 1, kMaxPath - static_cast<long long>(folder) - 1, name);
}

// Appends the formed line to the journal `name`: the path, the missing
// folders, the open for appending, the line and its flush, the close.
template <class C>
int append_line(const C* name, const C* line, DWORD encoding) noexcept {
  C path[kMaxPath];
  if (!journal_path(name, path)) return 0;
  // The folder is looked at only when the open fails, which spares the
  // common case (the folder exists) two file-system calls. When it is
  // missing, every missing level is created and the open tried once more; a
  // file held elsewhere in an existing folder is not retried.
  os::FsError error = os::FsError::kNone;
  QZ_TEXTFILE* file = open_for_appending(path, encoding, &error);
  if (file == nullptr) {
    if (error == os::FsError::kSharingViolation) return 0;
    C journal_dir[kMaxPath] = {};
    if (directory_name(path, journal_dir, kMaxPath) < 0) journal_dir[0] = 0;
    if (check_directory(journal_dir) != 0) return 0;
    create_directory_tree(journal_dir);
    file = open_for_appending(path, encoding, &error);
    if (file == nullptr) return 0;
  }
  // The line may still sit in the stream's buffer, and the close reports
  // nothing: only a flush that succeeds says the line reached the file (a full
  // disk shows only here). A line that did not reach it whole is cut back out,
  // while the file is still held alone, so that no fragment of it stays for
  // the next line to be glued to.
  int result = text_file_put_line(file, line);
  if (!text_file_flush(file)) result = 0;
  if (result == 0) text_file_cut_back(file);
  text_file_close(file);
  return result;
}

// Lines up to this many units (terminator included) are formed on the stack,
// longer ones in a block of the library's heap.
constexpr size_t kShortLine = 512;

template <class C>
int journal_out(const C* name, const C* message, DWORD capacity, DWORD encoding, C separator) noexcept {
  if (name == nullptr || message == nullptr) return 0;
  C date[kStampCapacity] = {};
  C time[kStampCapacity] = {};
  format_current_date(date, separator);
  format_current_time(time);

  // The line is formed first: one that does not fit in `capacity` is refused
  // before anything is created or opened.
  const size_t needed = units_of(date) + 1 + units_of(time) + 3 + units_of(message) + 1;
  if (needed > capacity) return 0;
  static constexpr auto kLayout = literal<C>("%s %s > %s");
  const auto form_and_append = [&](C* line) noexcept {
    if (line == nullptr || format(line, needed, kLayout.text, date, time, message) < 0) return 0;
    return append_line(name, static_cast<const C*>(line), encoding);
  };
  if (needed <= kShortLine) {
    C line[kShortLine];
    return form_and_append(line);
  }
  ScopedBuffer<C> line(needed);
  return form_and_append(line.get());
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_JournalOutA(const char* name, const char* message, DWORD capacity, DWORD encoding, char separator) {
  return qz::journal_out(name, message, capacity, encoding, separator);
}

QZ_API int QZ_JournalOutW(const WCHAR* name, const WCHAR* message, DWORD capacity, DWORD encoding,
                          WCHAR separator) {
  return qz::journal_out(name, message, capacity, encoding, separator);
}

}  // extern "C"
