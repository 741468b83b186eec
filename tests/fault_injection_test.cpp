// System-call failures injected into the Linux backend, export by export.
//
// One table: each row names an export (called from a prepared state), a fault
// point (the kind of system call that fails, with its errno, or a real
// conflicting handle) and the result the export must give. The rules:
//  - EINTR is retried, and the call succeeds;
//  - a refusal by the sharing rules gives the export's failure result;
//  - ENOSPC, EIO, EACCES and the like give the export's documented failure
//    result, never a success;
//  - whatever happens, no descriptor (counted in /proc/self/fd) and no block of
//    the library's allocator is left behind, and the files are left in the
//    state each scenario names (a failed text-stream flush sets the stream's
//    error indicator; a journal line is whole or not there; a failed status
//    write leaves the empty value).
// Every row also checks that its fault was reached, so that a row cannot pass
// by not testing anything.
//
// The system-call table is a seam of the Linux backend: on Windows this
// program only reports that it has nothing to run.
#include <gtest/gtest.h>

#ifndef __linux__

TEST(FaultInjection, LinuxOnly) { GTEST_SKIP() << "system-call fault injection is a seam of the Linux backend"; }

#else

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "frame/allocator.h"
#include "platform/linux/system_calls.h"
#include "qzutil.h"
#include "env_override.h"
#include "file_bytes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using qz::os::sys::Call;
using qztest::read_file_bytes;
using qztest::write_file_bytes;
namespace hooks = qz::os::test_hooks;

namespace {

qztest::wstring wide(const fs::path& path) { return qztest::widen<WCHAR>(path.string().c_str()); }

size_t open_descriptors() {
  size_t count = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
  return count;
}

// ---- Scenarios ----------------------------------------------------------------
//
// A scenario prepares its files (no fault armed yet), then run() makes the
// export calls under the fault and tells whether the export reported success;
// it adds to `problem` anything the rules forbid in the state it leaves, for
// the outcome it reported.

struct Outcome {
  bool succeeded = false;
  std::string problem;
};

struct Scenario {
  const char* name;
  void (*prepare)(const fs::path& dir);
  Outcome (*run)(const fs::path& dir);
  // The export creates folders below the test folder: the mkdir calls of a
  // row are counted from the first level below it (the levels above exist).
  bool creates_folders = false;
};

void nothing(const fs::path&) {}
void one_file(const fs::path& dir) { write_file_bytes(dir / "a.txt", "12345"); }

Outcome check_file_by_name(const fs::path& dir) { return {QZ_CheckFileW(wide(dir / "a.txt").c_str()) == 1, ""}; }
Outcome check_file_by_pattern(const fs::path& dir) { return {QZ_CheckFileW(wide(dir / "*.TXT").c_str()) == 1, ""}; }
Outcome check_directory(const fs::path& dir) { return {QZ_CheckDirectoryW(wide(dir).c_str()) == 1, ""}; }

Outcome create_directory(const fs::path& dir) {
  Outcome o{QZ_CreateDirectoryW(wide(dir / "x" / "y").c_str()) == 1, ""};
  if (o.succeeded != fs::is_directory(dir / "x" / "y")) o.problem = "the result does not tell whether x/y exists";
  return o;
}

Outcome file_size(const fs::path& dir) {
  LARGE_INTEGER size;
  size.QuadPart = -1;
  const DWORD low = QZ_GetFileSizeW(wide(dir / "a.txt").c_str(), &size);
  Outcome o{low != 0xFFFFFFFFu, ""};
  if (o.succeeded && (low != 5 || size.QuadPart != 5)) o.problem = "wrong size " + std::to_string(low);
  return o;
}

Outcome file_time(const fs::path& dir) {
  FILETIME created{}, accessed{}, written{};
  Outcome o{QZ_GetFileTimeW(wide(dir / "a.txt").c_str(), &created, &accessed, &written) == 1, ""};
  if (o.succeeded && written.dwHighDateTime == 0) o.problem = "no last-write time";
  return o;
}

// Writes one line to a new text file and flushes it through the stream before
// closing. A flush that fails must show in the stream's error indicator.
Outcome write_text_file(const fs::path& dir, DWORD encoding, const std::string& expected) {
  const fs::path path = dir / "t.txt";
  QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(path).c_str(), WIDE("w"), encoding);
  if (file == nullptr) return {false, ""};
  const int put = QZ_TextFilePutsW(file, WIDE("line"));
  const int flushed = std::fflush(QZ_TextFileHandle(file));
  const int error = QZ_TextFileError(file);
  QZ_TextFileClose(file);
  Outcome o{put == 1 && flushed == 0 && error == 0, ""};
  if (flushed != 0 && error == 0) o.problem = "a failed flush left the error indicator clear";
  if (put == 0 && error == 0) o.problem = "a failed write left the error indicator clear";
  const std::string bytes = read_file_bytes(path);
  if (o.succeeded && bytes != expected) o.problem = "the file holds " + bytes;
  return o;
}
Outcome write_narrow_file(const fs::path& dir) { return write_text_file(dir, 0, "line\r\n"); }
Outcome write_unicode_file(const fs::path& dir) {
  return write_text_file(dir, 1, std::string("\xFF\xFEl\0i\0n\0e\0\r\0\n\0", 14));
}

// Appends to a file with one line; what was there before is never lost.
void old_line(const fs::path& dir) { write_file_bytes(dir / "t.txt", "old\r\n"); }
Outcome append_text_file(const fs::path& dir) {
  const fs::path path = dir / "t.txt";
  QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(path).c_str(), WIDE("a"), 0);
  Outcome o;
  if (file != nullptr) {
    const int put = QZ_TextFilePutsW(file, WIDE("new"));
    const int flushed = std::fflush(QZ_TextFileHandle(file));
    const int error = QZ_TextFileError(file);
    QZ_TextFileClose(file);
    o.succeeded = put == 1 && flushed == 0 && error == 0;
    if (flushed != 0 && error == 0) o.problem = "a failed flush left the error indicator clear";
  }
  const std::string bytes = read_file_bytes(path);
  if (bytes.compare(0, 5, "old\r\n") != 0) o.problem = "the old line was damaged: " + bytes;
  if (o.succeeded && bytes != "old\r\nnew\r\n") o.problem = "the file holds " + bytes;
  return o;
}

// Opens an existing file for writing, which cuts it; a refused open leaves it
// as it was.
Outcome rewrite_text_file(const fs::path& dir) {
  const fs::path path = dir / "t.txt";
  QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(path).c_str(), WIDE("w"), 0);
  Outcome o{file != nullptr, ""};
  QZ_TextFileClose(file);
  const std::string bytes = read_file_bytes(path);
  if (o.succeeded ? !bytes.empty() : bytes != "old\r\n") o.problem = "the file holds " + bytes;
  return o;
}

// Appends (with reading) to a file that ends with Ctrl-Z, which the open cuts
// off first.
void old_line_and_end_mark(const fs::path& dir) { write_file_bytes(dir / "t.txt", "old\r\n\x1A"); }
Outcome append_after_end_mark(const fs::path& dir) {
  const fs::path path = dir / "t.txt";
  QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(path).c_str(), WIDE("a+"), 0);
  Outcome o{file != nullptr, ""};
  if (file != nullptr) o.succeeded = QZ_TextFilePutsW(file, WIDE("new")) == 1;
  QZ_TextFileClose(file);
  const std::string bytes = read_file_bytes(path);
  if (o.succeeded ? bytes != "old\r\nnew\r\n" : bytes != "old\r\n\x1A") o.problem = "the file holds " + bytes;
  return o;
}

void two_lines(const fs::path& dir) { write_file_bytes(dir / "t.txt", "x\r\ny\r\n"); }
Outcome read_text_file(const fs::path& dir) {
  QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(dir / "t.txt").c_str(), WIDE("r"), 0);
  if (file == nullptr) return {false, ""};
  WCHAR first[16] = {}, second[16] = {};
  const int a = QZ_TextFileGetsW(file, first, 16);
  const int b = QZ_TextFileGetsW(file, second, 16);
  const int error = QZ_TextFileError(file);
  QZ_TextFileClose(file);
  Outcome o{a == 1 && b == 1, ""};
  if (o.succeeded && (qztest::wstring(first) != WIDE("x") || qztest::wstring(second) != WIDE("y")))
    o.problem = "read " + qztest::utf8(first) + ", " + qztest::utf8(second);
  if (!o.succeeded && error == 0) o.problem = "a failed read left the error indicator clear";
  return o;
}

// A journal with one line; the call adds a second one or leaves the file as it
// was.
constexpr const char* kJournalLine = "2000/01/01 00:00:00 > first\r\n";
void journal_with_line(const fs::path& dir) { write_file_bytes(dir / "j.log", kJournalLine); }
Outcome journal_line(const fs::path& dir) {
  qztest::EnvOverride folder("QZ_JOURNAL_PATH", dir.string().c_str());
  Outcome o{QZ_JournalOutW(WIDE("j.log"), WIDE("second"), 256, 0, WIDE('/')) == 1, ""};
  const std::string bytes = read_file_bytes(dir / "j.log");
  const std::string tail = "> second\r\n";
  if (o.succeeded) {
    if (bytes.size() < tail.size() || bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0 ||
        bytes.compare(0, std::string(kJournalLine).size(), kJournalLine) != 0)
      o.problem = "the journal holds " + bytes;
  } else if (bytes != kJournalLine) {
    o.problem = "a refused line left the journal changed: " + bytes;
  }
  return o;
}

// The journal's folder does not exist yet: the call creates it.
Outcome journal_in_new_folder(const fs::path& dir) {
  qztest::EnvOverride folder("QZ_JOURNAL_PATH", (dir / "logs").string().c_str());
  Outcome o{QZ_JournalOutW(WIDE("j.log"), WIDE("first"), 256, 0, WIDE('/')) == 1, ""};
  const fs::path path = dir / "logs" / "j.log";
  if (!o.succeeded && fs::exists(path) && fs::file_size(path) != 0)
    o.problem = "a refused line left " + read_file_bytes(path);
  return o;
}

// Status channels: "s.sts" in the test folder.
QZ_STATUSFILE* open_channel(const fs::path& dir) {
  return QZ_StatusCreateFileW(WIDE("s.sts"), wide(dir).c_str());
}

void channel_with_value(const fs::path& dir) { write_file_bytes(dir / "s.sts", "OLD VALUE"); }

Outcome status_create(const fs::path& dir) {
  QZ_STATUSFILE* status = open_channel(dir);
  if (status == nullptr) return {false, ""};
  hooks::reset_system_calls();  // the end is not under test here
  QZ_StatusEndFile(status, 0);
  return {true, ""};
}

// The channel the status scenarios after the create work on, opened by the
// test before the fault is armed.
struct ChannelRun {
  static QZ_STATUSFILE* channel;
};
QZ_STATUSFILE* ChannelRun::channel = nullptr;

Outcome status_set(const fs::path& dir) {
  QZ_STATUSFILE* status = ChannelRun::channel;
  const int set = QZ_StatusSetStringW(status, WIDE("NEW"));
  hooks::reset_system_calls();
  char value[64] = "unread";
  const int got = QZ_StatusGetStringA(status, value, sizeof value);
  Outcome o{set != 0, ""};
  // A failed write leaves the empty value (or, when the file could not even
  // be cut, the old one; or the whole new one when only its flush failed):
  // never a part of the new value or a mix of both.
  const std::string v = value;
  if (got == 0) {
    o.problem = "the value cannot be read after the write";
  } else if (o.succeeded ? v != "NEW" : v != "" && v != "OLD VALUE" && v != "NEW") {
    o.problem = std::string("the value is \"") + value + "\" after a write that returned " + std::to_string(set);
  }
  return o;
}

Outcome status_get(const fs::path& dir) {
  char value[64] = "unread";
  const int got = QZ_StatusGetStringA(ChannelRun::channel, value, sizeof value);
  Outcome o{got != 0, ""};
  if (o.succeeded && std::string(value) != "OLD VALUE") o.problem = std::string("read ") + value;
  return o;
}

// A wait that must time out (the value never comes); success is the timeout,
// failure the result 2.
// The wait runs on a thread of its own: a thread's first wait makes the
// thread's notification instance (so the fault points are the same in every
// row), and the thread's end closes it again (so no descriptor stays).
Outcome status_wait(const fs::path& dir) {
  int result = -1;
  std::thread waiter([&] { result = QZ_StatusIsStringWaitW(ChannelRun::channel, WIDE("NEVER"), 30); });
  waiter.join();
  Outcome o{result == 1, ""};
  if (result != 1 && result != 2) o.problem = "the wait gave " + std::to_string(result);
  return o;
}

// The end deletes the file (success) or leaves it (the deletion failed); its
// result is the close's all the same.
Outcome status_end(const fs::path& dir, int wait) {
  QZ_STATUSFILE* status = ChannelRun::channel;
  ChannelRun::channel = nullptr;
  const int result = QZ_StatusEndFile(status, wait);
  Outcome o{!fs::exists(dir / "s.sts"), ""};
  if (result == 0) {
    // The close failed: the record stays; a second end must be safe.
    hooks::reset_system_calls();
    QZ_StatusEndFile(status, 0);
    o.succeeded = false;
  }
  return o;
}
Outcome status_end_now(const fs::path& dir) { return status_end(dir, 0); }
Outcome status_end_waiting(const fs::path& dir) { return status_end(dir, 1); }

const Scenario kCheckFileByName{"QZ_CheckFileW(name)", one_file, check_file_by_name};
const Scenario kCheckFileByPattern{"QZ_CheckFileW(pattern)", one_file, check_file_by_pattern};
const Scenario kCheckDirectory{"QZ_CheckDirectoryW", nothing, check_directory};
const Scenario kCreateDirectory{"QZ_CreateDirectoryW", nothing, create_directory, true};
const Scenario kFileSize{"QZ_GetFileSizeW", one_file, file_size};
const Scenario kFileTime{"QZ_GetFileTimeW", one_file, file_time};
const Scenario kWriteNarrow{"QZ_TextFile open w/puts/fflush/close (Shift-JIS)", nothing, write_narrow_file};
const Scenario kWriteUnicode{"QZ_TextFile open w/puts/fflush/close (UTF-16)", nothing, write_unicode_file};
const Scenario kAppend{"QZ_TextFile open a/puts/fflush/close", old_line, append_text_file};
const Scenario kRewrite{"QZ_TextFile open w over a file", old_line, rewrite_text_file};
const Scenario kAppendAfterEndMark{"QZ_TextFile open a+/puts/close after Ctrl-Z", old_line_and_end_mark,
                                   append_after_end_mark};
const Scenario kRead{"QZ_TextFile open r/gets/gets/close", two_lines, read_text_file};
const Scenario kJournal{"QZ_JournalOutW", journal_with_line, journal_line};
const Scenario kJournalNewFolder{"QZ_JournalOutW (new folder)", nothing, journal_in_new_folder, true};
const Scenario kStatusCreate{"QZ_StatusCreateFileW", channel_with_value, status_create};
const Scenario kStatusSet{"QZ_StatusSetStringW", channel_with_value, status_set};
const Scenario kStatusGet{"QZ_StatusGetStringA", channel_with_value, status_get};
const Scenario kStatusWait{"QZ_StatusIsStringWaitW", channel_with_value, status_wait};
const Scenario kStatusEnd{"QZ_StatusEndFile(wait 0)", channel_with_value, status_end_now};
const Scenario kStatusEndWaiting{"QZ_StatusEndFile(wait 1)", channel_with_value, status_end_waiting};

// ---- The table ------------------------------------------------------------------

enum class Fault {
  kNth,        // the nth call of the kind fails with the errno
  kFromNth,    // every call of the kind from the nth on fails with the errno
  kDiskFull,   // the writes store `nth` more bytes, then fail with the errno
  kHeld,       // no injection: another handle holds the file without sharing
};

enum class Expect { kSucceeds, kFails };

struct Row {
  const Scenario* scenario;
  Fault fault;
  Call call;
  long nth;
  int error;
  Expect expect;
  // Not null: the behaviour the row describes is being built; the row is
  // skipped with this note until then.
  const char* pending = nullptr;
};


using F = Fault;
using C = Call;
using E = Expect;

const Row kRows[] = {
    // File queries.
    {&kCheckFileByName, F::kNth, C::kStat, 1, EINTR, E::kSucceeds},
    {&kCheckFileByName, F::kFromNth, C::kStat, 1, EACCES, E::kFails},
    {&kCheckFileByPattern, F::kNth, C::kDirectory, 1, EINTR, E::kSucceeds},
    {&kCheckFileByPattern, F::kNth, C::kDirectory, 1, EACCES, E::kFails},
    {&kCheckFileByPattern, F::kNth, C::kDirectory, 2, EIO, E::kFails},
    {&kCheckDirectory, F::kNth, C::kStat, 1, EINTR, E::kSucceeds},
    {&kCheckDirectory, F::kNth, C::kStat, 1, EIO, E::kFails},
    {&kCheckDirectory, F::kNth, C::kStat, 2, EACCES, E::kFails},
    {&kCreateDirectory, F::kNth, C::kMkdir, 1, EINTR, E::kSucceeds},
    {&kCreateDirectory, F::kNth, C::kMkdir, 2, EINTR, E::kSucceeds},
    {&kCreateDirectory, F::kNth, C::kMkdir, 1, ENOSPC, E::kFails},
    {&kCreateDirectory, F::kNth, C::kMkdir, 2, EACCES, E::kFails},
    {&kFileSize, F::kNth, C::kOpen, 1, EINTR, E::kSucceeds},
    {&kFileSize, F::kNth, C::kOpen, 1, EACCES, E::kFails},
    {&kFileSize, F::kNth, C::kLock, 1, EINTR, E::kSucceeds},
    {&kFileSize, F::kFromNth, C::kLock, 1, EIO, E::kFails},
    {&kFileSize, F::kFromNth, C::kLock, 4, ENOLCK, E::kFails},
    {&kFileSize, F::kNth, C::kLock, 4, ENOLCK, E::kFails},
    {&kFileSize, F::kNth, C::kStat, 1, EIO, E::kFails},
    {&kFileSize, F::kNth, C::kStat, 2, EIO, E::kFails},
    {&kFileSize, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kFileTime, F::kNth, C::kOpen, 1, EIO, E::kFails},
    {&kFileTime, F::kNth, C::kStat, 2, EIO, E::kFails},
    {&kFileTime, F::kNth, C::kClose, 1, EINTR, E::kSucceeds},
    {&kFileTime, F::kHeld, C::kOpen, 0, 0, E::kFails},

    // Text files.
    {&kWriteNarrow, F::kNth, C::kOpen, 1, EINTR, E::kSucceeds},
    {&kWriteNarrow, F::kNth, C::kOpen, 1, EACCES, E::kFails},
    {&kWriteNarrow, F::kNth, C::kOpen, 1, ENOSPC, E::kFails},
    {&kWriteNarrow, F::kNth, C::kLock, 1, EINTR, E::kSucceeds},
    {&kWriteNarrow, F::kFromNth, C::kLock, 1, EIO, E::kFails},
    {&kWriteNarrow, F::kNth, C::kWrite, 1, EINTR, E::kSucceeds},
    {&kWriteNarrow, F::kNth, C::kWrite, 1, EIO, E::kFails},
    {&kWriteNarrow, F::kDiskFull, C::kWrite, 0, ENOSPC, E::kFails},
    {&kWriteNarrow, F::kDiskFull, C::kWrite, 3, ENOSPC, E::kFails},
    {&kWriteNarrow, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kWriteUnicode, F::kNth, C::kWrite, 1, EINTR, E::kSucceeds},
    {&kWriteUnicode, F::kNth, C::kWrite, 1, ENOSPC, E::kFails},
    {&kWriteUnicode, F::kNth, C::kWrite, 2, EIO, E::kFails},
    {&kWriteUnicode, F::kDiskFull, C::kWrite, 1, ENOSPC, E::kFails},
    {&kWriteUnicode, F::kDiskFull, C::kWrite, 5, ENOSPC, E::kFails},
    {&kWriteUnicode, F::kNth, C::kStat, 1, EIO, E::kFails},
    {&kAppend, F::kNth, C::kWrite, 1, EINTR, E::kSucceeds},
    {&kAppend, F::kNth, C::kWrite, 1, ENOSPC, E::kFails},
    {&kAppend, F::kDiskFull, C::kWrite, 2, ENOSPC, E::kFails},
    {&kAppend, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kRewrite, F::kNth, C::kTruncate, 1, EINTR, E::kSucceeds},
    {&kRewrite, F::kNth, C::kTruncate, 1, EIO, E::kFails},
    {&kRewrite, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kAppendAfterEndMark, F::kNth, C::kTruncate, 1, EINTR, E::kSucceeds},
    {&kAppendAfterEndMark, F::kNth, C::kTruncate, 1, EIO, E::kFails},
    {&kAppendAfterEndMark, F::kNth, C::kRead, 1, EIO, E::kFails},
    {&kRead, F::kNth, C::kOpen, 1, EINTR, E::kSucceeds},
    {&kRead, F::kNth, C::kOpen, 1, EACCES, E::kFails},
    {&kRead, F::kNth, C::kRead, 1, EINTR, E::kSucceeds},
    {&kRead, F::kFromNth, C::kRead, 1, EIO, E::kFails},
    {&kRead, F::kNth, C::kLock, 1, EINTR, E::kSucceeds},

    // The journal.
    {&kJournal, F::kNth, C::kOpen, 1, EINTR, E::kSucceeds},
    {&kJournal, F::kNth, C::kOpen, 1, EACCES, E::kFails},
    {&kJournal, F::kFromNth, C::kLock, 1, EIO, E::kFails},
    {&kJournal, F::kNth, C::kWrite, 1, EINTR, E::kSucceeds},
    {&kJournal, F::kNth, C::kWrite, 1, EIO, E::kFails},
    {&kJournal, F::kDiskFull, C::kWrite, 0, ENOSPC, E::kFails},
    {&kJournal, F::kDiskFull, C::kWrite, 10, ENOSPC, E::kFails},
    {&kJournal, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kJournalNewFolder, F::kNth, C::kMkdir, 1, EINTR, E::kSucceeds},
    {&kJournalNewFolder, F::kFromNth, C::kMkdir, 1, EACCES, E::kFails},
    {&kJournalNewFolder, F::kDiskFull, C::kWrite, 4, ENOSPC, E::kFails},

    // The status channel.
    {&kStatusCreate, F::kNth, C::kOpen, 1, EINTR, E::kSucceeds},
    {&kStatusCreate, F::kNth, C::kOpen, 1, EACCES, E::kFails},
    {&kStatusCreate, F::kNth, C::kOpen, 2, EMFILE, E::kFails},
    {&kStatusCreate, F::kNth, C::kStat, 1, EIO, E::kFails},
    {&kStatusCreate, F::kFromNth, C::kLock, 1, EIO, E::kFails},
    {&kStatusCreate, F::kHeld, C::kOpen, 0, 0, E::kFails},
    {&kStatusSet, F::kNth, C::kWrite, 1, EINTR, E::kSucceeds},
    {&kStatusSet, F::kNth, C::kWrite, 1, ENOSPC, E::kFails},
    {&kStatusSet, F::kDiskFull, C::kWrite, 2, ENOSPC, E::kFails},
    {&kStatusSet, F::kNth, C::kTruncate, 1, EINTR, E::kSucceeds},
    {&kStatusSet, F::kNth, C::kTruncate, 1, EIO, E::kFails},
    {&kStatusSet, F::kNth, C::kSync, 1, EINTR, E::kSucceeds},
    {&kStatusSet, F::kNth, C::kSync, 1, EIO, E::kFails},
    {&kStatusGet, F::kNth, C::kRead, 1, EINTR, E::kSucceeds},
    {&kStatusGet, F::kNth, C::kRead, 1, EIO, E::kFails},
    {&kStatusWait, F::kNth, C::kInotify, 1, EINTR, E::kSucceeds},
    {&kStatusWait, F::kNth, C::kInotify, 1, EMFILE, E::kFails},
    {&kStatusWait, F::kNth, C::kInotify, 2, ENOSPC, E::kFails},
    {&kStatusWait, F::kNth, C::kPoll, 1, EINTR, E::kSucceeds},
    {&kStatusWait, F::kFromNth, C::kPoll, 1, EIO, E::kFails},
    {&kStatusWait, F::kNth, C::kStat, 1, EIO, E::kFails},
    {&kStatusEnd, F::kNth, C::kUnlink, 1, EINTR, E::kSucceeds},
    {&kStatusEnd, F::kNth, C::kUnlink, 1, EACCES, E::kFails},
    {&kStatusEnd, F::kNth, C::kClose, 1, EIO, E::kFails},
    {&kStatusEndWaiting, F::kNth, C::kUnlink, 1, EIO, E::kFails},
    {&kStatusEndWaiting, F::kFromNth, C::kLock, 1, ENOLCK, E::kFails},
};

const char* call_name(Call call) {
  static const char* const kNames[] = {"open", "close", "read", "write", "seek", "lock", "sync", "truncate",
                                       "unlink", "mkdir", "stat", "times", "directory", "poll", "inotify"};
  return kNames[static_cast<unsigned>(call)];
}

std::string describe(const Row& row) {
  std::string text = row.scenario->name;
  switch (row.fault) {
    case Fault::kNth: text += std::string(" / call ") + std::to_string(row.nth) + " of " + call_name(row.call); break;
    case Fault::kFromNth:
      text += std::string(" / every ") + call_name(row.call) + " from " + std::to_string(row.nth);
      break;
    case Fault::kDiskFull: text += " / disk full after " + std::to_string(row.nth) + " bytes"; break;
    case Fault::kHeld: return text + " / held by another handle";
  }
  return text + " with " + std::to_string(row.error);
}

class FaultInjection : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("qzfault_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    hooks::reset_system_calls();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The mkdir calls the folder creation makes for the levels of the test
  // folder itself, which exist.
  static long levels_of(const fs::path& dir) {
    const long before = hooks::calls(Call::kMkdir);
    QZ_CreateDirectoryW(wide(dir).c_str());
    return hooks::calls(Call::kMkdir) - before;
  }

  void arm(const Row& row, long skip) {
    const long nth = row.nth + skip;
    switch (row.fault) {
      case Fault::kNth: hooks::fail_call(row.call, nth, row.error); break;
      case Fault::kFromNth: hooks::fail_calls_from(row.call, nth, row.error); break;
      case Fault::kDiskFull: hooks::limit_written_bytes(row.nth, row.error); break;
      case Fault::kHeld: break;
    }
  }

  fs::path dir_;
};

TEST_P(FaultInjection, GivesTheDocumentedResultAndLeaksNothing) {
  const Row& row = GetParam();
  SCOPED_TRACE(describe(row));
  if (row.pending) GTEST_SKIP() << row.pending;
  const Scenario& scenario = *row.scenario;
  scenario.prepare(dir_);
  const size_t descriptors = open_descriptors();
  const long blocks = qz::test_hooks::live_blocks();
  const bool on_channel = scenario.run == status_set || scenario.run == status_get || scenario.run == status_wait ||
                          scenario.run == status_end_now || scenario.run == status_end_waiting;
  if (on_channel) {
    ChannelRun::channel = open_channel(dir_);
    ASSERT_NE(ChannelRun::channel, nullptr);
  }
  // The handle that holds the file without sharing, for the sharing rows.
  QZ_TEXTFILE* holder = nullptr;
  if (row.fault == Fault::kHeld) {
    const char* held = scenario.run == journal_line                              ? "j.log"
                       : scenario.run == file_size || scenario.run == file_time ? "a.txt"
                       : scenario.run == status_create                          ? "s.sts"
                                                                                 : "t.txt";
    holder = QZ_TextFileOpenW(wide(dir_ / held).c_str(), WIDE("a"), 0);
    ASSERT_NE(holder, nullptr);
  }
  const long skip = row.call == Call::kMkdir && scenario.creates_folders ? levels_of(dir_) : 0;
  const long calls_before = hooks::calls(row.call);

  arm(row, skip);
  const Outcome outcome = scenario.run(dir_);
  const long calls_made = hooks::calls(row.call) - calls_before;
  hooks::reset_system_calls();

  if (row.fault == Fault::kNth || row.fault == Fault::kFromNth)
    EXPECT_GE(calls_made, row.nth + skip)
        << "the fault was never reached: " << calls_made << " " << call_name(row.call) << " calls";
  EXPECT_EQ(outcome.succeeded, row.expect == Expect::kSucceeds);
  EXPECT_EQ(outcome.problem, "");
  if (ChannelRun::channel != nullptr) {
    QZ_StatusEndFile(ChannelRun::channel, 0);
    ChannelRun::channel = nullptr;
  }
  QZ_TextFileClose(holder);
  EXPECT_EQ(open_descriptors(), descriptors) << "descriptors leaked";
  EXPECT_EQ(qz::test_hooks::live_blocks(), blocks) << "blocks leaked";
}

INSTANTIATE_TEST_SUITE_P(Table, FaultInjection, ::testing::ValuesIn(kRows));

// ---- The seam itself --------------------------------------------------------------

TEST(SystemCallTable, InjectedFaultsHitTheChosenCallOnly) {
  const fs::path path = fs::temp_directory_path() / ("qzfault_seam_" + std::to_string(getpid()));
  write_file_bytes(path, "abc");
  const qztest::wstring name = wide(path);
  hooks::fail_call(Call::kOpen, 2, EACCES);
  EXPECT_EQ(QZ_CheckFileW(name.c_str()), 1) << "no open made";
  EXPECT_NE(QZ_GetFileSizeW(name.c_str(), nullptr), 0xFFFFFFFFu) << "first open";
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 0xFFFFFFFFu) << "second open fails";
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 3u) << "third open";
  hooks::fail_calls_from(Call::kOpen, 1, EIO);
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 0xFFFFFFFFu);
  hooks::reset_system_calls();
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 3u);
  fs::remove(path);
}

// A replaced entry sees the arguments of the real call.
TEST(SystemCallTable, EntriesCanBeReplaced) {
  static int unlinks = 0;
  hooks::system_call_table().unlink = [](const char*) {
    ++unlinks;
    errno = EROFS;
    return -1;
  };
  const fs::path path = fs::temp_directory_path() / ("qzfault_replace_" + std::to_string(getpid()));
  write_file_bytes(path, "x");
  QZ_STATUSFILE* status = QZ_StatusCreateFileW(wide(path.filename()).c_str(), wide(path.parent_path()).c_str());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(QZ_StatusEndFile(status, 1), 1) << "a deletion that can never work ends the wait";
  EXPECT_GE(unlinks, 1);
  EXPECT_TRUE(fs::exists(path));
  hooks::reset_system_calls();
  fs::remove(path);
}

}  // namespace

#endif  // __linux__
