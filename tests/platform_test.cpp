// The platform contract: what the families rely on from qz::os, tested against
// each backend (natively, under the sanitizers, and the Windows backend under
// Wine) through the internal interface itself.
//
// Sections: helper processes; sharing between handles and processes; deletion
// while held; write stamps; change notification; environment; command line;
// clock; text streams (the caller's stdio calls on QZ_TextFileHandle mixed with
// the line functions); the Linux backend's own rules (file names that are not
// UTF-8, FIFOs and sockets, devices).
//
// The other side of a cross-process case is this program started again in a
// helper mode ("--platform-helper NAME ARGS..."), which runs from a static
// initialiser before the test framework starts. Every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "frame/allocator.h"
#include "platform/os.h"
#include "qzutil.h"
#include "runtime/command_line.h"
#include "runtime/utf.h"
#include "env_override.h"
#include "file_bytes.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "platform/linux/system_calls.h"
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qztest::read_file_bytes;
using qztest::write_file_bytes;
using qztest::wstring;

namespace {

// ---- Helpers --------------------------------------------------------------------

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

wstring from_utf8(const std::string& text) {
  wstring out(text.size(), WCHAR(0));
  const qz::UtfResult r = qz::utf8_to_utf16(text.data(), text.size(), &out[0], out.size(), qz::UtfPolicy::kReplace);
  out.resize(r.written);
  return out;
}

std::string to_utf8(const wstring& text) {
  std::string out(text.size() * 3, '\0');
  const qz::UtfResult r = qz::utf16_to_utf8(text.data(), text.size(), &out[0], out.size(), qz::UtfPolicy::kReversible);
  out.resize(r.written);
  return out;
}

wstring wide(const fs::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return from_utf8(path.string());
#endif
}

bool wait_for_file(const fs::path& path, int timeout_ms) {
  const auto start = Clock::now();
  while (!fs::exists(path)) {
    if (elapsed_ms(start) > timeout_ms) return false;
    sleep_ms(2);
  }
  return true;
}

int process_id() {
#ifdef _WIN32
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(getpid());
#endif
}

// A folder of its own for each test, removed afterwards.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("qzplatform_" + std::to_string(process_id()) + "_" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  wstring path(const char* name) const { return wide(dir_ / name); }

  fs::path dir_;
};

// ---- Helper processes -------------------------------------------------------------

// This process's arguments as the system hands them over (UTF-8).
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
#ifdef _WIN32
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; argv && i < count; ++i) args.push_back(to_utf8(argv[i]));
  if (argv) LocalFree(argv);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end - at));
    at = end == std::string::npos ? all.size() : end + 1;
  }
#endif
  return args;
}

#ifndef _WIN32
// The exit code of the child process `pid`; -1 when it was still running after
// timeout_ms (it is killed then) or did not exit normally.
int wait_for_exit(pid_t pid, int timeout_ms) {
  const auto start = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (elapsed_ms(start) >= timeout_ms) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    sleep_ms(1);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// This program, started again with "--platform-helper" and `args`.
class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess() { finish(0); }

  bool start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {own_arguments()[0], "--platform-helper"};
    all.insert(all.end(), args.begin(), args.end());
#ifdef _WIN32
    wstring line;
    for (size_t i = 0; i < all.size(); ++i) {
      const wstring arg = from_utf8(all[i]);
      wstring quoted(qz::quote_argument(arg.c_str(), i == 0, nullptr), WCHAR(0));
      qz::quote_argument(arg.c_str(), i == 0, &quoted[0]);
      line += (i ? L" " : L"") + quoted;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (!CreateProcessW(exe, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
#else
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    return pid_ > 0;
#endif
  }

  // The helper's exit code; -1 when it had to be ended after timeout_ms.
  int finish(int timeout_ms) {
#ifdef _WIN32
    if (!process_) return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
      code = static_cast<DWORD>(-1);
    } else {
      GetExitCodeProcess(process_, &code);
    }
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
#else
    if (pid_ <= 0) return -1;
    const int code = wait_for_exit(pid_, timeout_ms);
    pid_ = -1;
    return code;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

unsigned number(const std::string& text) { return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)); }

// hold PATH ACCESS SHARE READY RELEASE: opens PATH (created when missing),
// creates READY, keeps the handle until RELEASE appears, then closes it.
int hold_helper(const std::vector<std::string>& a) {
  qz::os::FileHandle file = qz::os::open_file(from_utf8(a[0]).c_str(), number(a[1]), number(a[2]),
                                              qz::os::Disposition::kOpenAlways);
  if (file == nullptr) return 3;
  write_file_bytes(a[3], "");
  const bool released = wait_for_file(a[4], 20000);
  qz::os::close_file(file);
  return released ? 0 : 4;
}

// try PATH ACCESS SHARE: 0 when the open succeeds, 1 when the sharing refuses
// it, 2 for any other failure.
int try_helper(const std::vector<std::string>& a) {
  qz::os::FsError error = qz::os::FsError::kNone;
  qz::os::FileHandle file = qz::os::open_file(from_utf8(a[0]).c_str(), number(a[1]), number(a[2]),
                                              qz::os::Disposition::kOpenExisting, &error);
  if (file != nullptr) {
    qz::os::close_file(file);
    return 0;
  }
  return error == qz::os::FsError::kSharingViolation ? 1 : 2;
}

// arguments ARGS...: 0 when the platform's command line splits back into
// exactly the arguments the system gave this process.
int arguments_helper(const std::vector<std::string>&) {
  WCHAR* line = qz::os::command_line();
  if (line == nullptr) return 3;
  std::vector<wstring> split;
  for (qz::CommandLineCursor c(line); !c.at_end();) {
    wstring arg(c.length() + 1, WCHAR(0));
    c.read(&arg[0]);
    arg.resize(arg.size() - 1);
    split.push_back(arg);
  }
  qz::release(line);
  std::vector<wstring> expected;
  for (const std::string& a : own_arguments()) expected.push_back(from_utf8(a));
  return split == expected ? 0 : 1;
}

int run_helper(const std::vector<std::string>& args) {
  struct Entry {
    const char* name;
    int (*helper)(const std::vector<std::string>&);
    size_t arguments;
  };
  static const Entry kHelpers[] = {
      {"hold", hold_helper, 5}, {"try", try_helper, 3}, {"arguments", arguments_helper, 0}};
  const std::vector<std::string> rest(args.begin() + 3, args.end());
  for (const Entry& e : kHelpers)
    if (args[2] == e.name) return rest.size() >= e.arguments ? e.helper(rest) : 98;
  return 97;
}

[[maybe_unused]] const bool kHelperMode = [] {
  const std::vector<std::string> args = own_arguments();
  if (args.size() >= 3 && args[1] == "--platform-helper") {
    const int code = run_helper(args);
    std::fflush(nullptr);
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(code));
#else
    _exit(code);
#endif
  }
  return false;
}();

// ---- Sharing between handles and processes ----------------------------------------

using qz::os::kAccessRead;
using qz::os::kAccessWrite;
using qz::os::kShareDelete;
using qz::os::kShareNone;
using qz::os::kShareRead;
using qz::os::kShareWrite;

struct Open {
  unsigned access;
  unsigned share;
};

// The Windows rule: a second open succeeds when each handle shares every
// access the other one has.
bool compatible(Open first, Open second) {
  const unsigned rw = kShareRead | kShareWrite;
  return (second.access & ~first.share & rw) == 0 && (first.access & ~second.share & rw) == 0;
}

std::string describe(Open o) {
  std::string text = (o.access & kAccessRead) ? "R" : "";
  if (o.access & kAccessWrite) text += "W";
  text += "/share:";
  if (o.share & kShareRead) text += "R";
  if (o.share & kShareWrite) text += "W";
  if (o.share & kShareDelete) text += "D";
  return text;
}

qz::os::FileHandle open_as(const wstring& file, Open o, qz::os::Disposition disposition,
                           qz::os::FsError* error = nullptr) {
  return qz::os::open_file(file.c_str(), o.access, o.share, disposition, error);
}

TEST_F(PlatformTest, TwoHandlesShareAFileByTheWindowsRules) {
  const wstring file = path("shared.bin");
  const unsigned accesses[] = {kAccessRead, kAccessWrite, kAccessRead | kAccessWrite};
  const unsigned shares[] = {kShareNone, kShareRead, kShareWrite, kShareRead | kShareWrite};
  for (unsigned a1 : accesses)
    for (unsigned s1 : shares)
      for (unsigned a2 : accesses)
        for (unsigned s2 : shares) {
          const Open first{a1, s1}, second{a2, s2};
          SCOPED_TRACE(describe(first) + " then " + describe(second));
          qz::os::FileHandle one = open_as(file, first, qz::os::Disposition::kOpenAlways);
          ASSERT_NE(one, nullptr);
          qz::os::FsError error = qz::os::FsError::kNone;
          qz::os::FileHandle two = open_as(file, second, qz::os::Disposition::kOpenExisting, &error);
          EXPECT_EQ(two != nullptr, compatible(first, second));
          if (two == nullptr) EXPECT_EQ(error, qz::os::FsError::kSharingViolation);
          qz::os::close_file(two);
          qz::os::close_file(one);
        }
  // Every handle gone, nothing is left that refuses an exclusive open.
  const Open exclusive{kAccessRead | kAccessWrite, kShareNone};
  qz::os::FileHandle alone = open_as(file, exclusive, qz::os::Disposition::kOpenExisting);
  EXPECT_NE(alone, nullptr);
  qz::os::close_file(alone);
}

TEST_F(PlatformTest, SharingHoldsBetweenProcessesBothWays) {
  struct Case {
    Open held;
    Open other;
  };
  const Case kCases[] = {
      {{kAccessWrite, kShareNone}, {kAccessRead, kShareRead | kShareWrite}},
      {{kAccessRead, kShareRead}, {kAccessRead, kShareRead}},
      {{kAccessRead, kShareRead}, {kAccessWrite, kShareRead | kShareWrite}},
      {{kAccessRead | kAccessWrite, kShareRead | kShareWrite}, {kAccessRead | kAccessWrite, kShareRead | kShareWrite}},
      {{kAccessRead | kAccessWrite, kShareNone}, {kAccessRead, kShareRead | kShareWrite}},
  };
  const wstring file = path("cross.bin");
  const std::string name = to_utf8(file);
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c.held) + " held, then " + describe(c.other));
    const bool allowed = compatible(c.held, c.other);
    // The helper holds, this process opens.
    {
      const fs::path ready = dir_ / ("ready" + std::to_string(++round));
      const fs::path release = dir_ / ("release" + std::to_string(round));
      HelperProcess helper;
      ASSERT_TRUE(helper.start({"hold", name, std::to_string(c.held.access), std::to_string(c.held.share),
                                ready.string(), release.string()}));
      ASSERT_TRUE(wait_for_file(ready, 20000)) << "the helper did not start";
      qz::os::FileHandle mine = open_as(file, c.other, qz::os::Disposition::kOpenExisting);
      EXPECT_EQ(mine != nullptr, allowed);
      qz::os::close_file(mine);
      write_file_bytes(release, "");
      EXPECT_EQ(helper.finish(20000), 0);
    }
    // This process holds, the helper opens.
    {
      qz::os::FileHandle mine = open_as(file, c.held, qz::os::Disposition::kOpenAlways);
      ASSERT_NE(mine, nullptr);
      HelperProcess helper;
      ASSERT_TRUE(helper.start({"try", name, std::to_string(c.other.access), std::to_string(c.other.share)}));
      EXPECT_EQ(helper.finish(20000), allowed ? 0 : 1);
      qz::os::close_file(mine);
    }
  }
  // A helper that held the file and ended left nothing behind.
  const Open exclusive{kAccessRead | kAccessWrite, kShareNone};
  qz::os::FileHandle alone = open_as(file, exclusive, qz::os::Disposition::kOpenExisting);
  EXPECT_NE(alone, nullptr);
  qz::os::close_file(alone);
}

// ---- Deletion while held ------------------------------------------------------------

TEST_F(PlatformTest, DeletionIsRefusedWhileAHandleDoesNotShareIt) {
  const wstring file = path("held.bin");
  const Open kHolders[] = {
      {kAccessRead, kShareRead | kShareWrite},
      {kAccessWrite, kShareNone},
      {kAccessRead | kAccessWrite, kShareRead | kShareWrite},
  };
  for (const Open holder : kHolders) {
    SCOPED_TRACE(describe(holder));
    qz::os::FileHandle held = open_as(file, holder, qz::os::Disposition::kOpenAlways);
    ASSERT_NE(held, nullptr);
    qz::os::FsError error = qz::os::FsError::kNone;
    EXPECT_FALSE(qz::os::delete_file(file.c_str(), &error));
    EXPECT_EQ(error, qz::os::FsError::kSharingViolation);
    EXPECT_TRUE(fs::exists(dir_ / "held.bin"));
    qz::os::close_file(held);
  }
  // A handle that shares deletion lets the file go.
  qz::os::FileHandle sharing = open_as(file, {kAccessRead, kShareRead | kShareWrite | kShareDelete},
                                       qz::os::Disposition::kOpenExisting);
  ASSERT_NE(sharing, nullptr);
  EXPECT_TRUE(qz::os::delete_file(file.c_str()));
  qz::os::close_file(sharing);
  EXPECT_FALSE(fs::exists(dir_ / "held.bin"));
  qz::os::FsError error = qz::os::FsError::kNone;
  EXPECT_FALSE(qz::os::delete_file(file.c_str(), &error));
  EXPECT_EQ(error, qz::os::FsError::kNotFound);
}

TEST_F(PlatformTest, DeletionIsRefusedWhileAnotherProcessHoldsTheFile) {
  const wstring file = path("held.bin");
  const fs::path ready = dir_ / "ready", release = dir_ / "release";
  HelperProcess helper;
  ASSERT_TRUE(helper.start({"hold", to_utf8(file), std::to_string(kAccessRead | kAccessWrite),
                            std::to_string(kShareRead | kShareWrite), ready.string(), release.string()}));
  ASSERT_TRUE(wait_for_file(ready, 20000));
  qz::os::FsError error = qz::os::FsError::kNone;
  EXPECT_FALSE(qz::os::delete_file(file.c_str(), &error));
  EXPECT_EQ(error, qz::os::FsError::kSharingViolation);
  write_file_bytes(release, "");
  EXPECT_EQ(helper.finish(20000), 0);
  EXPECT_TRUE(qz::os::delete_file(file.c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "held.bin"));
}

// ---- Write stamps ---------------------------------------------------------------------

// Every write marked is seen with a strictly later last-write time, by the
// writing handle and by another one, however quickly the writes follow.
TEST_F(PlatformTest, EveryMarkedWriteHasAStrictlyLaterStamp) {
  const wstring file = path("stamp.bin");
  const Open both{kAccessRead | kAccessWrite, kShareRead | kShareWrite};
  qz::os::FileHandle writer = open_as(file, both, qz::os::Disposition::kOpenAlways);
  qz::os::FileHandle reader = open_as(file, both, qz::os::Disposition::kOpenExisting);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  uint64_t previous = 0;
  ASSERT_TRUE(qz::os::file_times(reader, nullptr, nullptr, &previous));
  for (int i = 0; i < 200; ++i) {
    size_t done = 0;
    ASSERT_TRUE(qz::os::seek_file(writer, 0, qz::os::Whence::kBegin));
    ASSERT_TRUE(qz::os::write_file(writer, "x", 1, &done));
    ASSERT_TRUE(qz::os::mark_written(writer));
    uint64_t seen = 0, own = 0;
    ASSERT_TRUE(qz::os::file_times(reader, nullptr, nullptr, &seen));
    ASSERT_TRUE(qz::os::file_times(writer, nullptr, nullptr, &own));
    ASSERT_GT(seen, previous) << "write " << i;
    EXPECT_EQ(seen, own);
    previous = seen;
  }
  qz::os::close_file(reader);
  qz::os::close_file(writer);
}

// ---- Change notification --------------------------------------------------------------

void write_and_mark(const wstring& file, const char* text) {
  qz::os::FileHandle f = qz::os::open_file(file.c_str(), kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                                           qz::os::Disposition::kOpenAlways);
  ASSERT_NE(f, nullptr);
  size_t done = 0;
  EXPECT_TRUE(qz::os::write_file(f, text, std::strlen(text), &done));
  EXPECT_TRUE(qz::os::mark_written(f));
  qz::os::close_file(f);
}

TEST_F(PlatformTest, ChangeNotificationSignalsAWriteInTheFolder) {
  const wstring file = path("watched.txt");
  write_and_mark(file, "before");
  qz::os::ChangeNotification notification(wide(dir_).c_str());
  ASSERT_TRUE(notification.valid());
  EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kTimeout) << "nothing happened yet";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::thread writer([&] {
      sleep_ms(20);
      write_and_mark(file, "after");
    });
    const auto start = Clock::now();
    EXPECT_EQ(notification.wait(10000), qz::os::WaitResult::kSignalled);
    EXPECT_LT(elapsed_ms(start), 9000);
    writer.join();
    // Signalled stays signalled until renewed.
    EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kSignalled);
    EXPECT_TRUE(notification.renew());
    // Whatever the write left queued is drained by a short wait.
    while (notification.wait(50) == qz::os::WaitResult::kSignalled) EXPECT_TRUE(notification.renew());
  }
  const auto start = Clock::now();
  EXPECT_EQ(notification.wait(100), qz::os::WaitResult::kTimeout);
  EXPECT_GE(elapsed_ms(start), 90);
}

TEST_F(PlatformTest, ChangeNotificationOnAMissingFolderFails) {
  qz::os::ChangeNotification missing(wide(dir_ / "absent").c_str());
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.wait(0), qz::os::WaitResult::kFailed);
  qz::os::ChangeNotification empty(WIDE(""));
  EXPECT_FALSE(empty.valid());
}

// ---- Environment --------------------------------------------------------------------------

TEST(PlatformEnvironment, NamesMatchWithoutCaseAndValuesFitOrAreRefused) {
  qztest::EnvOverride set("QZ_PLATFORM_PROBE", "value");
  struct Case {
    const WCHAR* name;
    size_t capacity;
    qz::os::EnvStatus status;
    const WCHAR* value;  // null: the buffer is untouched
  };
  const Case kCases[] = {
      {WIDE("QZ_PLATFORM_PROBE"), 16, qz::os::EnvStatus::kSet, WIDE("value")},
      {WIDE("qz_platform_probe"), 16, qz::os::EnvStatus::kSet, WIDE("value")},
      {WIDE("Qz_Platform_Probe"), 6, qz::os::EnvStatus::kSet, WIDE("value")},
      {WIDE("QZ_PLATFORM_PROBE"), 5, qz::os::EnvStatus::kTooLong, nullptr},
      {WIDE("QZ_PLATFORM_PROBE"), 1, qz::os::EnvStatus::kTooLong, nullptr},
      {WIDE("QZ_PLATFORM_PROBE_"), 16, qz::os::EnvStatus::kNotSet, nullptr},
      {WIDE("QZ_PLATFORM_PROB"), 16, qz::os::EnvStatus::kNotSet, nullptr},
      {WIDE("QZ_PLATFORM_ABSENT"), 16, qz::os::EnvStatus::kNotSet, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(qztest::utf8(c.name) + " capacity " + std::to_string(c.capacity));
    WCHAR buffer[16];
    for (WCHAR& u : buffer) u = WCHAR('#');
    EXPECT_EQ(qz::os::read_environment(c.name, buffer, c.capacity), c.status);
    if (c.value) {
      EXPECT_EQ(wstring(buffer), wstring(c.value));
    } else {
      EXPECT_EQ(buffer[0], WCHAR('#'));
    }
  }
}

TEST(PlatformEnvironment, TempFolderComesFromTemp) {
  qztest::EnvOverride temp("TEMP", "/some/temp");
  WCHAR buffer[32] = {};
  EXPECT_EQ(qz::os::read_temp_folder(buffer, 32), qz::os::EnvStatus::kSet);
  EXPECT_EQ(wstring(buffer), WIDE("/some/temp"));
  EXPECT_EQ(qz::os::read_temp_folder(buffer, 5), qz::os::EnvStatus::kTooLong);
}

#ifndef _WIN32
// Linux: TMPDIR and then /tmp stand in for a missing TEMP; an empty value is
// set; values are UTF-8, and a malformed stretch reads as U+FFFD.
TEST(PlatformEnvironment, LinuxFallsBackToTmpdirThenTmpAndDecodesUtf8) {
  {
    qztest::EnvOverride temp("TEMP", nullptr);
    qztest::EnvOverride tmpdir("TMPDIR", "/var/tmp/x");
    WCHAR buffer[32] = {};
    EXPECT_EQ(qz::os::read_temp_folder(buffer, 32), qz::os::EnvStatus::kSet);
    EXPECT_EQ(wstring(buffer), WIDE("/var/tmp/x"));
  }
  {
    qztest::EnvOverride temp("TEMP", "");
    qztest::EnvOverride tmpdir("TMPDIR", nullptr);
    WCHAR buffer[32] = {};
    EXPECT_EQ(qz::os::read_temp_folder(buffer, 32), qz::os::EnvStatus::kSet);
    EXPECT_EQ(wstring(buffer), WIDE("/tmp"));
  }
  {
    // An empty value is set (the C runtime of Windows cannot make one).
    qztest::EnvOverride empty("QZ_PLATFORM_EMPTY", "");
    WCHAR buffer[4] = {WCHAR('#'), 0};
    EXPECT_EQ(qz::os::read_environment(WIDE("qz_platform_empty"), buffer, 4), qz::os::EnvStatus::kSet);
    EXPECT_EQ(buffer[0], 0);
  }
  qztest::EnvOverride text("QZ_PLATFORM_TEXT", "\xE6\x97\xA5" "a\xFF" "b\xF0\x9F\x98\x80");
  WCHAR buffer[16] = {};
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_PLATFORM_TEXT"), buffer, 16), qz::os::EnvStatus::kSet);
  EXPECT_EQ(wstring(buffer), wstring(u"\u65E5a\uFFFDb\U0001F600"));
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_PLATFORM_TEXT"), buffer, 6), qz::os::EnvStatus::kTooLong);
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_PLATFORM_TEXT"), buffer, 7), qz::os::EnvStatus::kSet);
}
#endif

// ---- Command line -------------------------------------------------------------------------

// The platform's command line splits back into exactly the arguments the
// process was started with, whatever quoting they need.
TEST(PlatformCommandLine, SplitsBackIntoTheProcessArguments) {
  const std::vector<std::string> kArguments = {
      "arguments", "plain", "two words", "", "tab\there", "quote\"inside", "\"quoted\"", "back\\slash",
      "trailing\\", "\\\\\"", "\xE6\x97\xA5\xE6\x9C\xAC", "end \\\" mixed\\\\",
#ifndef _WIN32
      "not utf-8 \xFF\xFE",
#endif
  };
  HelperProcess helper;
  ASSERT_TRUE(helper.start(kArguments));
  EXPECT_EQ(helper.finish(20000), 0);
}

TEST(PlatformCommandLine, ExecutablePathNamesThisProgram) {
  WCHAR* path = qz::os::executable_path();
  ASSERT_NE(path, nullptr);
  const fs::path program = fs::path(to_utf8(path));
  qz::release(path);
  EXPECT_TRUE(program.is_absolute()) << program;
  EXPECT_TRUE(fs::exists(program)) << program;
  EXPECT_NE(program.filename().string().find("test_platform"), std::string::npos) << program;
}

// ---- Clock --------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long seconds_of(const SYSTEMTIME& t) {
  return days_from_civil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// The local clock agrees with the C library's, and local time minus UTC is
// the offset the platform reports.
TEST(PlatformClock, LocalTimeAndOffsetAgreeWithTheSystem) {
  const std::time_t before = std::time(nullptr);
  const SYSTEMTIME local = qz::os::local_time();
  const int64_t offset = qz::os::utc_offset_100ns();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(local.wMonth, 1);
  EXPECT_LE(local.wMonth, 12);
  EXPECT_LE(local.wMilliseconds, 999);
  EXPECT_LE(local.wDayOfWeek, 6);
  // Day of the week: 1970-01-01 was a Thursday.
  const long long days = days_from_civil(local.wYear, local.wMonth, local.wDay);
  EXPECT_EQ(local.wDayOfWeek, static_cast<WORD>(((days % 7) + 11) % 7));
  // Local seconds minus the offset is UTC, between the two readings.
  const long long utc = seconds_of(local) - offset / 10000000;
  EXPECT_GE(utc, static_cast<long long>(before) - 1);
  EXPECT_LE(utc, static_cast<long long>(after) + 1);
  EXPECT_EQ(offset % (15 * 60 * 10000000LL), 0) << "offsets are whole quarter hours";
}

// ---- Text streams: stdio on QZ_TextFileHandle mixed with the line functions ---------

// One step on an open text file: a line function of the library, or the
// caller's own stdio call on the handle, with what it must give.
enum class Op {
  kGetsA,     // text: the Shift-JIS bytes read; number: the result
  kGetsW,     // text: the UTF-8 form of the line read; number: the result
  kPutsA,     // text: Shift-JIS bytes written; number: the result
  kPutsW,     // text: UTF-8 text written; number: the result
  kTell,      // number: what ftell gives
  kSeekSet,   // number: the offset (the seek must succeed)
  kSeekEnd,   // fseek to the end
  kRead,      // text: the bytes fread gives (UTF-16LE bytes on a Unicode stream)
  kWrite,     // text: the bytes fwrite takes
  kGetc,      // number: what fgetc gives
  kUngetc,    // number: the byte pushed back
  kClearerr,
  kEof,       // number: QZ_TextFileEof
  kFlush,     // number: what fflush gives
};
struct Step {
  Op op;
  std::string text;
  long number = 0;
  // False where Windows' runtime answers its own way: its ftell on a Unicode
  // stream after a read is not the file offset.
  bool on_windows = true;
};
struct Interleaving {
  const char* name;
  std::string before;  // the file's bytes before the open
  const char* mode;
  DWORD encoding;
  std::vector<Step> steps;
  std::string after;  // the file's bytes after the close
};

template <size_t N>
std::string bytes_of(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string narrow_line(const char* buffer) { return buffer; }

void run_step(QZ_TEXTFILE* file, const Step& step) {
  FILE* stream = QZ_TextFileHandle(file);
  switch (step.op) {
    case Op::kGetsA: {
      char line[64] = "#";
      EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), step.number);
      EXPECT_EQ(narrow_line(line), step.text);
      break;
    }
    case Op::kGetsW: {
      WCHAR line[64] = {WCHAR('#'), 0};
      EXPECT_EQ(QZ_TextFileGetsW(file, line, 64), step.number);
      EXPECT_EQ(qztest::utf8(line), step.text);
      break;
    }
    case Op::kPutsA: EXPECT_EQ(QZ_TextFilePutsA(file, step.text.c_str()), step.number); break;
    case Op::kPutsW: EXPECT_EQ(QZ_TextFilePutsW(file, from_utf8(step.text).c_str()), step.number); break;
    case Op::kTell: EXPECT_EQ(std::ftell(stream), step.number); break;
    case Op::kSeekSet: EXPECT_EQ(std::fseek(stream, step.number, SEEK_SET), 0); break;
    case Op::kSeekEnd: EXPECT_EQ(std::fseek(stream, 0, SEEK_END), 0); break;
    case Op::kRead: {
      std::string got(step.text.size(), '\0');
      got.resize(std::fread(&got[0], 1, got.size(), stream));
      EXPECT_EQ(got, step.text);
      break;
    }
    case Op::kWrite: EXPECT_EQ(std::fwrite(step.text.data(), 1, step.text.size(), stream), step.text.size()); break;
    case Op::kGetc: EXPECT_EQ(std::fgetc(stream), step.number); break;
    case Op::kUngetc: EXPECT_EQ(std::ungetc(static_cast<int>(step.number), stream), step.number); break;
    case Op::kClearerr: std::clearerr(stream); break;
    case Op::kEof: EXPECT_EQ(QZ_TextFileEof(file), step.number); break;
    case Op::kFlush: EXPECT_EQ(std::fflush(stream), static_cast<int>(step.number)); break;
  }
}

// The handle is a real FILE with the same translation as the line functions:
// positions are file offsets, line reads go on where the caller's reads and
// seeks left the stream, writes of either kind land where the text was
// consumed, and the indicators are the FILE's own. Shift-JIS, UTF-16 and
// UTF-8 files (the last two through a Unicode stream).
TEST_F(PlatformTest, TextStreamHandleMixesWithTheLineFunctions) {
  const std::string kNihon = "\x93\xFA\x96\x7B";  // 日本 in Shift-JIS
  const Interleaving cases[] = {
      {"Shift-JIS r+", "one\r\n\x93\xFA\x96\x7B\r\nthree\r\n", "r+", 0,
       {{Op::kGetsA, "one", 1},
        {Op::kTell, "", 5},
        {Op::kRead, "\x93\xFA"},
        {Op::kGetsA, "\x96\x7B", 1},
        {Op::kTell, "", 11},
        {Op::kGetsW, "three", 1},
        {Op::kGetsA, "", 0},
        {Op::kEof, "", 1},
        {Op::kClearerr},
        {Op::kEof, "", 0},
        {Op::kSeekSet, "", 5},
        {Op::kGetsW, "日本", 1},
        {Op::kSeekEnd},
        {Op::kPutsA, "four", 1},
        {Op::kTell, "", 24},
        {Op::kWrite, "five\n"},
        {Op::kSeekSet, "", 0},
        {Op::kRead, "one\n"},
        {Op::kGetc, "", 0x93},
        {Op::kUngetc, "", 0x93},
        {Op::kGetsA, kNihon, 1}},
       "one\r\n\x93\xFA\x96\x7B\r\nthree\r\nfour\r\nfive\r\n"},
      {"UTF-16 r+", bytes_of("\xFF\xFE" "a\0b\0\r\0\n\0\xE5\x65\x2C\x67\r\0\n\0"), "r+", 1,
       {{Op::kTell, "", 2},
        {Op::kGetsW, "ab", 1},
        {Op::kTell, "", 10, false},
        {Op::kRead, "\xE5\x65"},
        {Op::kGetsA, "\x96\x7B", 1},
        {Op::kGetsW, "", 0},
        {Op::kClearerr},
        {Op::kSeekSet, "", 10},
        {Op::kGetsA, kNihon, 1},
        {Op::kSeekEnd},
        {Op::kWrite, bytes_of("x\0\n\0")},
        {Op::kPutsW, "y", 1},
        {Op::kSeekSet, "", 2},
        {Op::kGetsW, "ab", 1}},
       bytes_of("\xFF\xFE" "a\0b\0\r\0\n\0\xE5\x65\x2C\x67\r\0\n\0x\0\r\0\n\0y\0\r\0\n\0")},
      {"UTF-8 with a byte-order mark r+", "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\nb\r\n", "r+", 1,
       {{Op::kTell, "", 3},
        {Op::kGetsW, "日本", 1},
        {Op::kTell, "", 11, false},
        {Op::kRead, bytes_of("b\0")},
        {Op::kGetsA, "", 1},
        {Op::kGetsW, "", 0},
        {Op::kClearerr},
        {Op::kSeekSet, "", 3},
        {Op::kGetsA, kNihon, 1},
        {Op::kSeekEnd},
        {Op::kPutsW, "終", 1}},
       "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\nb\r\n\xE7\xB5\x82\r\n"},
      {"Shift-JIS w", "old", "w", 0,
       {{Op::kPutsA, "ab", 1},
        {Op::kTell, "", 4},
        {Op::kWrite, "c\n"},
        {Op::kTell, "", 7},
        {Op::kPutsW, "日", 1},
        {Op::kTell, "", 11},
        {Op::kFlush, "", 0},
        {Op::kTell, "", 11}},
       "ab\r\nc\r\n\x93\xFA\r\n"},
      {"UTF-16 w+", "old", "w+", 1,
       {{Op::kPutsW, "a", 1},
        {Op::kSeekSet, "", 2},
        {Op::kGetsW, "a", 1},
        {Op::kSeekEnd},
        {Op::kPutsA, "\x93\xFA", 1},
        {Op::kSeekSet, "", 2},
        {Op::kGetsW, "a", 1},
        {Op::kGetsW, "日", 1},
        {Op::kGetsW, "", 0},
        {Op::kEof, "", 1}},
       bytes_of("\xFF\xFE" "a\0\r\0\n\0\xE5\x65\r\0\n\0")},
  };
  int index = 0;
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file_path = dir_ / ("mix" + std::to_string(index++) + ".txt");
    write_file_bytes(file_path, c.before);
    QZ_TEXTFILE* file = QZ_TextFileOpenW(wide(file_path).c_str(), from_utf8(c.mode).c_str(), c.encoding);
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
#ifdef _WIN32
      if (!c.steps[i].on_windows) continue;
#endif
      run_step(file, c.steps[i]);
    }
    QZ_TextFileClose(file);
    EXPECT_EQ(read_file_bytes(file_path), c.after);
  }
}

#ifndef _WIN32
TEST(PlatformClock, LinuxFollowsTz) {
  const struct Zone {
    const char* tz;
    int64_t hours;
  } kZones[] = {{"UTC0", 0}, {"JST-9", 9}, {"EST5", -5}, {"UTC0", 0}};
  for (const Zone& z : kZones) {
    qztest::EnvOverride tz("TZ", z.tz);
    EXPECT_EQ(qz::os::utc_offset_100ns(), z.hours * 3600 * 10000000LL) << z.tz;
  }
}

// ---- The Linux backend's own rules --------------------------------------------------------

// A name whose bytes are not UTF-8 is found by the wildcard search and the
// query exports, and the UTF-16 name they use for it opens the same file.
TEST_F(PlatformTest, NamesThatAreNotUtf8CanBeFoundAndOpenedAgain) {
  const std::string raw = "bad\xFF\xC3name.txt";  // 0xFF, and a lead byte without its trail
  write_file_bytes(dir_ / raw, "content\r\n");
  wstring name = wide(dir_);
  name += WIDE("/bad");
  name += WCHAR(0xDCFF);
  name += WCHAR(0xDCC3);
  name += WIDE("name.txt");
  EXPECT_EQ(to_utf8(name), (dir_ / raw).string()) << "the name's units give back its bytes";
  EXPECT_TRUE(qz::os::find_first_match((wide(dir_) + WIDE("/bad*.txt")).c_str()));
  EXPECT_TRUE(qz::os::find_first_match((wide(dir_) + WIDE("/bad??name.*")).c_str()));
  EXPECT_TRUE(qz::os::find_first_match(name.c_str()));
  EXPECT_EQ(QZ_CheckFileW(name.c_str()), 1);
  EXPECT_EQ(QZ_GetFileSizeW(name.c_str(), nullptr), 9u);
  QZ_TEXTFILE* file = QZ_TextFileOpenW(name.c_str(), WIDE("r"), 0);
  ASSERT_NE(file, nullptr);
  char line[32] = {};
  QZ_TextFileGetsA(file, line, sizeof line);
  EXPECT_STREQ(line, "content");
  QZ_TextFileClose(file);
  // The replacing decoding would have named another file.
  wstring replaced = wide(dir_) + WIDE("/bad\uFFFD\uFFFDname.txt");
  EXPECT_EQ(QZ_CheckFileW(replaced.c_str()), 0);
  EXPECT_TRUE(qz::os::delete_file(name.c_str()));
  EXPECT_FALSE(fs::exists(dir_ / raw));
}

// Every descriptor the library holds on a file, as the open handles of a
// text file, a status channel and the status wait hold them, is closed on exec,
// so that no child program inherits the sharing they record.
TEST_F(PlatformTest, DescriptorsAreNotInheritedByChildPrograms) {
  const wstring text = path("text.txt");
  QZ_TEXTFILE* file = QZ_TextFileOpenW(text.c_str(), WIDE("w"), 1);
  ASSERT_NE(file, nullptr);
  QZ_STATUSFILE* status = QZ_StatusCreateFileW(WIDE("s.sts"), wide(dir_).c_str());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(QZ_StatusIsStringWaitW(status, WIDE("never"), 1), 1);
  qz::os::ChangeNotification notification(wide(dir_).c_str());
  ASSERT_TRUE(notification.valid());
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const fs::path target = fs::read_symlink(entry.path(), ignored);
    const std::string shown = target.string();
    if (shown.rfind(dir_.string(), 0) != 0 && shown.find("inotify") == std::string::npos) continue;
    const int fd = std::atoi(entry.path().filename().c_str());
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the iterator's own descriptor, gone meanwhile
    ++found;
    EXPECT_TRUE(flags & FD_CLOEXEC) << shown << " is inherited";
  }
  EXPECT_GE(found, 3) << "the text file, the status file and a notification";
  QZ_StatusEndFile(status, 0);
  QZ_TextFileClose(file);
}

// Runs `body` in a child process that must end within timeout_ms; its exit
// code, or -1 when it hung and was killed.
template <class Body>
int in_child(int timeout_ms, Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return wait_for_exit(pid, timeout_ms);
}

// A FIFO is refused at once by every open, with no reader or writer on the
// other end (it would otherwise swallow the text, or block for ever).
TEST_F(PlatformTest, FifosAndSocketsAreRefusedAtOnce) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int code = in_child(5000, [&] {
    setenv("QZ_JOURNAL_PATH", dir_.c_str(), 1);
    int failures = 0;
    for (const char* mode : {"w", "a", "r", "r+", "w+"}) {
      QZ_TEXTFILE* file = QZ_TextFileOpenA(fifo.c_str(), mode, 0);
      if (file != nullptr) {
        ++failures;
        QZ_TextFileClose(file);
      }
    }
    const wstring name = wide(fifo);
    qz::os::FsError error = qz::os::FsError::kNone;
    qz::os::FileHandle handle =
        qz::os::open_file(name.c_str(), kAccessWrite, kShareNone, qz::os::Disposition::kOpenAlways, &error);
    if (handle != nullptr || error != qz::os::FsError::kAccessDenied) ++failures;
    qz::os::close_file(handle);
    if (QZ_GetFileSizeW(name.c_str(), nullptr) != 0xFFFFFFFFu) ++failures;
    if (QZ_JournalOutA("fifo", "line", 64, 0, '/') != 0) ++failures;
    return failures;
  });
  EXPECT_EQ(code, 0) << "-1: an open hung";

  const fs::path socket_path = dir_ / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(QZ_TextFileOpenA(socket_path.c_str(), "w", 0), nullptr);
  EXPECT_EQ(QZ_TextFileOpenA(socket_path.c_str(), "r", 0), nullptr);
  close(listener);
}

// A write the file refuses is reported by the flush that makes it and is
// dropped with it: the stream keeps none of it for a later flush, so that
// after clearerr the file gets only what was written afterwards, whole. The
// same for a write-only stream (whose text glibc holds until the flush) and
// an update stream (written at each call).
TEST_F(PlatformTest, TextStreamFlushReportsAFailedWriteAndKeepsNothingOfIt) {
  namespace hooks = qz::os::test_hooks;
  using qz::os::sys::Call;
  for (const char* mode : {"w", "w+"}) {
    SCOPED_TRACE(mode);
    const wstring file_path = path("flush.txt");
    QZ_TEXTFILE* file = QZ_TextFileOpenW(file_path.c_str(), from_utf8(mode).c_str(), 0);
    ASSERT_NE(file, nullptr);
    FILE* stream = QZ_TextFileHandle(file);
    EXPECT_EQ(QZ_TextFilePutsA(file, "kept"), 1);
    EXPECT_EQ(std::fflush(stream), 0);
    hooks::fail_call(Call::kWrite, 1, ENOSPC);
    const bool write_only = std::string(mode) == "w";
    // Held until the flush, or written at once.
    EXPECT_EQ(QZ_TextFilePutsA(file, "refused"), write_only ? 1 : 0);
    const int flushed = std::fflush(stream);
    if (write_only) EXPECT_NE(flushed, 0);
    EXPECT_EQ(QZ_TextFileError(file), 1);
    hooks::reset_system_calls();
    std::clearerr(stream);
    EXPECT_EQ(QZ_TextFilePutsA(file, "after"), 1);
    EXPECT_EQ(std::fflush(stream), 0);
    QZ_TextFileClose(file);
    EXPECT_EQ(read_file_bytes(dir_ / "flush.txt"), "kept\r\nafter\r\n");
  }
}

// Character devices stay usable: /dev/null takes every line, /dev/full
// refuses them with the stream's error indicator.
TEST(PlatformDevices, CharacterDevicesStayAllowed) {
  QZ_TEXTFILE* null_device = QZ_TextFileOpenA("/dev/null", "w", 0);
  ASSERT_NE(null_device, nullptr);
  EXPECT_EQ(QZ_TextFilePutsA(null_device, "line"), 1);
  EXPECT_EQ(std::fflush(QZ_TextFileHandle(null_device)), 0);
  QZ_TextFileClose(null_device);
  QZ_TEXTFILE* full_device = QZ_TextFileOpenA("/dev/full", "w", 0);
  ASSERT_NE(full_device, nullptr);
  QZ_TextFilePutsA(full_device, "line");
  EXPECT_NE(std::fflush(QZ_TextFileHandle(full_device)), 0);
  EXPECT_EQ(QZ_TextFileError(full_device), 1);
  EXPECT_EQ(QZ_TextFilePutsA(full_device, "more"), 0) << "the error indicator is sticky";
  QZ_TextFileClose(full_device);
}
#endif  // !_WIN32

}  // namespace
