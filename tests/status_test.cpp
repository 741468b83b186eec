// The status channel between processes, the waits for a value, and the platform
// pieces under them (environment lookup, change notification).
//
// The other side of a channel is a second process: a fork on Linux; on Windows
// this test program started again in a helper mode (the helper runs from a static
// initialiser, before the test framework starts). Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/allocator.h"
#include "platform/os.h"
#include "qzutil.h"
#include "env_override.h"
#include "small_disk.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Polls for a file to appear; false after timeout_ms.
bool wait_for_file(const fs::path& path, int timeout_ms) {
  const auto start = Clock::now();
  while (!fs::exists(path)) {
    if (elapsed_ms(start) > timeout_ms) return false;
    sleep_ms(5);
  }
  return true;
}

// A write from another thread after delay_ms (none for a negative delay); and,
// so that a wait without a time limit that misses its value still ends, the
// same write once more after rescue_ms more unless stopped first. rescued()
// tells whether that second write was needed.
class LaterWrite {
 public:
  LaterWrite(std::function<void()> write, int delay_ms, int rescue_ms)
      : write_(std::move(write)), thread_([this, delay_ms, rescue_ms] { run(delay_ms, rescue_ms); }) {}
  ~LaterWrite() { stop(); }
  LaterWrite(const LaterWrite&) = delete;
  LaterWrite& operator=(const LaterWrite&) = delete;

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool rescued() const { return rescued_; }

 private:
  void run(int delay_ms, int rescue_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto stopped = [this] { return stopped_; };
    if (delay_ms >= 0) {
      if (woken_.wait_for(lock, std::chrono::milliseconds(delay_ms), stopped)) return;
      write_();
    }
    if (woken_.wait_for(lock, std::chrono::milliseconds(rescue_ms), stopped)) return;
    rescued_ = true;
    write_();
  }

  std::function<void()> write_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
  bool rescued_ = false;
  std::thread thread_;  // last: it starts once everything else is ready
};

using qztest::EnvOverride;

// ---- The other side ---------------------------------------------------------

// A helper runs in the other process with the arguments given to start(); its
// result is the process's exit code.
using Helper = int (*)(const std::vector<std::string>& args);

int helper_by_name(const std::string& name, const std::vector<std::string>& args);

class OtherSide {
 public:
  OtherSide() = default;
  OtherSide(const OtherSide&) = delete;
  OtherSide& operator=(const OtherSide&) = delete;
  ~OtherSide() { finish(0); }

  // Starts the helper `mode` with args in a second process.
  bool start(const std::string& mode, const std::vector<std::string>& args) {
#ifdef _WIN32
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(exe) + L"\" --status-helper " + widen(mode);
    for (const std::string& a : args) line += L" \"" + widen(a) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
#else
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // Start as a separate program would: without this process's descriptors,
      // whose open file descriptions (and so the sharing they hold) it would
      // otherwise keep alive.
      close_range(3, ~0u, 0);
      _exit(helper_by_name(mode, args));
    }
    return pid_ > 0;
#endif
  }

  // Waits up to timeout_ms for the helper to end and returns its exit code; a
  // helper still running then is ended and -1 returned.
  int finish(int timeout_ms) {
#ifdef _WIN32
    if (!process_) return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
    } else {
      GetExitCodeProcess(process_, &code);
    }
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
#else
    if (pid_ <= 0) return -1;
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (elapsed_ms(start) >= timeout_ms) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      sleep_ms(2);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
#ifdef _WIN32
  static std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
};

// Helper arguments: [0] status folder, [1] name, [2] sync folder, then extras.
// The sync folder lies outside the status folder, so that the hand-shake files
// never wake a wait on the status folder.

// Opens the channel, sets "RUN", says "ready", waits for "go", sleeps args[4]
// milliseconds, ends with wait = args[3] and reports the end's result and
// whether the file was still there in "result".
int hold_helper(const std::vector<std::string>& a) {
  const fs::path sync = a[2];
  QZ_STATUSFILE* status = QZ_StatusCreateFileA(a[1].c_str(), a[0].empty() ? nullptr : a[0].c_str());
  if (!status) return 2;
  if (!QZ_StatusSetStringA(status, "RUN")) return 3;
  write_text(sync / "ready", "");
  if (!wait_for_file(sync / "go", 30000)) return 4;
  sleep_ms(std::atoi(a[4].c_str()));
  const std::string path = status->path;
  const int ended = QZ_StatusEndFile(status, std::atoi(a[3].c_str()));
  const int exists = QZ_CheckFileA(path.c_str());
  write_text(sync / "result", "end=" + std::to_string(ended != 0) + " exists=" + std::to_string(exists));
  return 0;
}

// Says "ready", waits for "go", then sets BUSY and DONE 50 ms apart and holds
// the channel until "finish".
int busy_done_helper(const std::vector<std::string>& a) {
  const fs::path sync = a[2];
  QZ_STATUSFILE* status = QZ_StatusCreateFileA(a[1].c_str(), a[0].c_str());
  if (!status) return 2;
  write_text(sync / "ready", "");
  if (!wait_for_file(sync / "go", 30000)) return 4;
  sleep_ms(50);
  if (!QZ_StatusSetStringA(status, "BUSY")) return 5;
  sleep_ms(50);
  if (!QZ_StatusSetStringA(status, "DONE")) return 6;
  wait_for_file(sync / "finish", 30000);
  QZ_StatusEndFile(status, 0);
  return 0;
}

// The writer of the stress test: for each round i, waits on the control channel
// for "GO i", then sets "BUSY i" and "DONE i" on the main channel back to back
// (a random pause of up to half a millisecond first, so that the writes land on
// every side of the waiter's start).
int stress_writer_helper(const std::vector<std::string>& a) {
  const fs::path sync = a[2];
  const int rounds = std::atoi(a[3].c_str());
  QZ_STATUSFILE* main_channel = QZ_StatusCreateFileA(a[1].c_str(), a[0].c_str());
  QZ_STATUSFILE* control = QZ_StatusCreateFileA((a[1] + ".ctl").c_str(), a[0].c_str());
  if (!main_channel || !control) return 2;
  write_text(sync / "ready", "");
  std::mt19937 random(12345);
  int within_a_millisecond = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string go = "GO " + std::to_string(i);
    if (QZ_StatusIsStringWaitA(control, go.c_str(), 10000) != 0) return 10;
    const auto pause = std::chrono::microseconds(random() % 500);
    const auto start = Clock::now();
    while (Clock::now() - start < pause) {
    }
    const std::string busy = "BUSY " + std::to_string(i);
    const std::string done = "DONE " + std::to_string(i);
    const auto busy_at = Clock::now();
    if (!QZ_StatusSetStringA(main_channel, busy.c_str())) return 11;
    const auto done_at = Clock::now();
    if (!QZ_StatusSetStringA(main_channel, done.c_str())) return 12;
    if (done_at - busy_at < std::chrono::milliseconds(1)) ++within_a_millisecond;
  }
  write_text(sync / "result", std::to_string(within_a_millisecond));
  QZ_StatusEndFile(main_channel, 0);
  QZ_StatusEndFile(control, 0);
  return 0;
}

// Opens the channel, says "ready", then waits without a time limit for a value
// nobody writes; the wait's result is the exit code.
int wait_forever_helper(const std::vector<std::string>& a) {
  QZ_STATUSFILE* status = QZ_StatusCreateFileA(a[1].c_str(), a[0].c_str());
  if (!status) return 90;
  write_text(fs::path(a[2]) / "ready", "");
  const int result = QZ_StatusIsStringWaitA(status, "absent", qz::os::kWaitForever);
  QZ_StatusEndFile(status, 0);
  return result;
}

int helper_by_name(const std::string& name, const std::vector<std::string>& args) {
  struct Entry {
    const char* name;
    Helper helper;
    size_t arguments;
  };
  static const Entry kHelpers[] = {
      {"hold", hold_helper, 5},
      {"busy_done", busy_done_helper, 3},
      {"stress_writer", stress_writer_helper, 4},
      {"wait_forever", wait_forever_helper, 3},
  };
  for (const Entry& e : kHelpers)
    if (name == e.name) return args.size() >= e.arguments ? e.helper(args) : 98;
  return 97;
}

#ifdef _WIN32
// The helper mode on Windows: "--status-helper mode args..." runs the helper and
// ends the process before the tests start.
[[maybe_unused]] const bool kHelperMode = [] {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv && count >= 3 && std::wstring(argv[1]) == L"--status-helper") {
    std::vector<std::string> args;
    for (int i = 3; i < count; ++i) {
      std::string narrow;
      for (const wchar_t* p = argv[i]; *p; ++p) narrow += static_cast<char>(*p);
      args.push_back(narrow);
    }
    std::wstring mode = argv[2];
    ExitProcess(static_cast<UINT>(helper_by_name(std::string(mode.begin(), mode.end()), args)));
  }
  if (argv) LocalFree(argv);
  return false;
}();
#endif

// ---- Fixture ------------------------------------------------------------------

// A fresh status folder and a sync folder beside it, removed afterwards.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    const std::string base = "qzstatus_" + std::to_string(
#ifdef _WIN32
                                               GetCurrentProcessId()
#else
                                               getpid()
#endif
                                                   ) +
                             "_" + std::to_string(++counter);
    root_ = fs::temp_directory_path() / base;
    folder_ = root_ / "channel";
    sync_ = root_ / "sync";
    fs::create_directories(folder_);
    fs::create_directories(sync_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string folder() const { return folder_.string(); }
  fs::path file(const char* name) const { return folder_ / name; }
  std::vector<std::string> args(const char* name, std::vector<std::string> extra = {}) const {
    std::vector<std::string> all = {folder(), name, sync_.string()};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  QZ_STATUSFILE* create(const char* name) { return QZ_StatusCreateFileA(name, folder().c_str()); }

  fs::path root_, folder_, sync_;
};

// ---- Create and end ---------------------------------------------------------------

TEST_F(StatusTest, CreateMakesAnEmptyFileAndRecordsThePath) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(fs::exists(file("job.sts")));
  EXPECT_EQ(fs::file_size(file("job.sts")), 0u);
  EXPECT_EQ(std::string(status->path), folder() + "\\job.sts");
  char buffer[8] = "xxxxxxx";
  EXPECT_NE(QZ_StatusGetStringA(status, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_NE(QZ_StatusEndFile(status, 0), 0);
  EXPECT_FALSE(fs::exists(file("job.sts")));
}

TEST_F(StatusTest, CreateRefusals) {
  const std::string here = folder();
  const std::string missing = (folder_ / "missing").string();
  const std::string long_folder(300, 'a');
  const std::string long_name(260 - folder().size() - 1, 'n');  // path of 260 bytes: no room for the terminator
  struct Case {
    const char* what;
    const char* name;
    const char* folder;
  } cases[] = {
      {"null name", nullptr, here.c_str()},
      {"missing folder", "job.sts", missing.c_str()},
      {"folder of 300 bytes", "job.sts", long_folder.c_str()},
      {"joined path of 260 bytes", long_name.c_str(), here.c_str()},
      {"name is a folder", "", here.c_str()},
  };
  for (const Case& c : cases) {
    QZ_STATUSFILE* status = QZ_StatusCreateFileA(c.name, c.folder);
    EXPECT_EQ(status, nullptr) << c.what;
    if (status) QZ_StatusEndFile(status, 0);
  }
  EXPECT_EQ(QZ_StatusCreateFileW(nullptr, nullptr), nullptr);
}

TEST_F(StatusTest, JoinedPathOf259BytesIsAccepted) {
  const std::string name(259 - folder().size() - 1, 'n');
  QZ_STATUSFILE* status = create(name.c_str());
  if (status == nullptr) GTEST_SKIP() << "the file system refuses a name of " << name.size() << " bytes";
  EXPECT_EQ(std::strlen(status->path), 259u);
  EXPECT_NE(QZ_StatusEndFile(status, 0), 0);
}

TEST_F(StatusTest, AllocationFailureOfTheRecordGivesNullAndLeaksNothing) {
  const long before = qz::test_hooks::live_blocks();
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(create("job.sts"), nullptr);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(qz::test_hooks::live_blocks(), before);
  // The file was not left open: it can be opened, ended and deleted.
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  EXPECT_NE(QZ_StatusEndFile(status, 0), 0);
  EXPECT_FALSE(fs::exists(file("job.sts")));
}

TEST_F(StatusTest, NullStatusIsRefusedEverywhere) {
  char buffer[4] = "abc";
  WCHAR wide[4] = {WCHAR('a'), 0};
  EXPECT_EQ(QZ_StatusEndFile(nullptr, 0), 0);
  EXPECT_EQ(QZ_StatusEndFile(nullptr, 1), 0);
  EXPECT_EQ(QZ_StatusSetStringA(nullptr, "x"), 0);
  EXPECT_EQ(QZ_StatusSetStringW(nullptr, WIDE("x")), 0);
  EXPECT_EQ(QZ_StatusSetData(nullptr, "x", 1), 0);
  EXPECT_EQ(QZ_StatusGetStringA(nullptr, buffer, 4), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(QZ_StatusGetStringW(nullptr, wide, 4), 0);
  EXPECT_EQ(QZ_StatusGetData(nullptr, buffer, 4), 0);
  EXPECT_EQ(QZ_StatusIsStringWaitA(nullptr, "x", 0), 2);
  EXPECT_EQ(QZ_StatusIsStringWaitW(nullptr, WIDE("x"), 0), 2);
  EXPECT_EQ(QZ_StatusIsDataWait(nullptr, "x", 1, 0), 2);
}

TEST_F(StatusTest, NullTextsAndBuffersAreRefusedWithoutTouchingTheValue) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "KEEP"), 0);
  EXPECT_EQ(QZ_StatusSetStringA(status, nullptr), 0);
  EXPECT_EQ(QZ_StatusSetStringW(status, nullptr), 0);
  EXPECT_EQ(QZ_StatusSetData(status, nullptr, 4), 0);
  EXPECT_EQ(QZ_StatusGetStringA(status, nullptr, 4), 0);
  EXPECT_EQ(QZ_StatusGetStringW(status, nullptr, 4), 0);
  EXPECT_EQ(QZ_StatusGetData(status, nullptr, 4), 0);
  char buffer[8] = "zzzzzzz";
  EXPECT_EQ(QZ_StatusGetStringA(status, buffer, 0), 0);
  EXPECT_EQ(QZ_StatusGetStringA(status, buffer, -1), 0);
  EXPECT_STREQ(buffer, "zzzzzzz");
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, nullptr, 0), 2);
  EXPECT_EQ(QZ_StatusIsStringWaitW(status, nullptr, 0), 2);
  EXPECT_EQ(QZ_StatusIsDataWait(status, nullptr, 4, 0), 2);
  EXPECT_EQ(read_bytes(file("job.sts")), "KEEP");
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, SetDataOfSizeZeroWithNullDataEmptiesTheValue) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "KEEP"), 0);
  EXPECT_NE(QZ_StatusSetData(status, nullptr, 0), 0);
  EXPECT_EQ(fs::file_size(file("job.sts")), 0u);
  QZ_StatusEndFile(status, 0);
}

// ---- Values -----------------------------------------------------------------------

TEST_F(StatusTest, EveryWriteReplacesTheWholeValue) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  const std::string hundred(100, 'h');
  const std::string ten = "0123456789";
  struct Step {
    const char* what;
    std::string value;
    bool as_data;
  } steps[] = {
      {"RUN", "RUN", false},
      {"100 bytes", hundred, false},
      {"10 bytes after 100", ten, false},
      {"the empty text", "", false},
      {"data with a zero byte", std::string("a\0b", 3), true},
      {"data after data", "xyz", true},
  };
  for (const Step& s : steps) {
    const int written = s.as_data ? QZ_StatusSetData(status, s.value.data(), static_cast<DWORD>(s.value.size()))
                                  : QZ_StatusSetStringA(status, s.value.c_str());
    EXPECT_NE(written, 0) << s.what;
    EXPECT_EQ(read_bytes(file("job.sts")), s.value) << s.what;
  }
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, GetStringCutsTheValueToTheCapacity) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  struct Case {
    const char* value;
    int capacity;
    const char* expected;
  } cases[] = {
      {"RUN", 16, "RUN"},
      {"RUN", 4, "RUN"},
      {"RUN", 3, "RU"},
      {"RUN", 1, ""},
      {"", 16, ""},
      // a\x82\xA0 is "a" and a double-byte character: a cut inside it drops it whole.
      {"a\x82\xA0", 3, "a"},
      {"a\x82\xA0", 4, "a\x82\xA0"},
      {"\x82\xA0\x82\xA2", 4, "\x82\xA0"},
      {"\x82\xA0\x82\xA2", 2, ""},
      // The second byte 0x5C of a double-byte character is no backslash.
      {"\x95\x5C" "b", 3, "\x95\x5C"},
      // Half-width katakana are single bytes.
      {"\xB1\xB2\xB3", 3, "\xB1\xB2"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(QZ_StatusSetStringA(status, c.value), 0);
    qztest::GuardedBuffer<char> buffer(c.capacity);
    EXPECT_NE(QZ_StatusGetStringA(status, buffer.get(), c.capacity), 0) << qztest::hex(c.value);
    EXPECT_STREQ(buffer.get(), c.expected) << qztest::hex(c.value) << " capacity " << c.capacity;
    EXPECT_TRUE(buffer.intact());
    for (int i = static_cast<int>(std::strlen(buffer.get())); i < c.capacity; ++i)
      EXPECT_EQ(buffer[i], 0) << "byte " << i << " after the text is not zero";
  }
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, GetDataChangesOnlyTheBytesRead) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetData(status, "abc", 3), 0);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_NE(QZ_StatusGetData(status, buffer, 8), 0);
  EXPECT_EQ(std::string(buffer, 8), "abc#####");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_NE(QZ_StatusGetData(status, buffer, 2), 0);
  EXPECT_EQ(std::string(buffer, 8), "ab######");
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, WideFunctionsKeepTheValueInShiftJis) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  struct Case {
    const WCHAR* text;
    const char* bytes;
  } cases[] = {
      {WIDE("RUN"), "RUN"},
      {WIDE("\u65E5\u672C\u8A9E"), "\x93\xFA\x96\x7B\x8C\xEA"},  // 日本語, every character double-byte
      {WIDE("\u8868\u793Aok"), "\x95\x5C\x8E\xA6ok"},           // 表示ok
      {WIDE(""), ""},
  };
  for (const Case& c : cases) {
    ASSERT_NE(QZ_StatusSetStringW(status, c.text), 0) << qztest::utf8(c.text);
    EXPECT_EQ(read_bytes(file("job.sts")), c.bytes) << qztest::utf8(c.text);
    qztest::GuardedBuffer<WCHAR> buffer(32);
    EXPECT_NE(QZ_StatusGetStringW(status, buffer.get(), 32), 0);
    EXPECT_EQ(qztest::wstring(buffer.get()), c.text);
    EXPECT_TRUE(buffer.intact());
  }
  // The capacity counts the bytes read: a capacity of 6 keeps at most 5 bytes
  // of 日本語, that is two characters; the cut half of the third is dropped.
  ASSERT_NE(QZ_StatusSetStringW(status, WIDE("\u65E5\u672C\u8A9E")), 0);
  qztest::GuardedBuffer<WCHAR> buffer(6);
  EXPECT_NE(QZ_StatusGetStringW(status, buffer.get(), 6), 0);
  EXPECT_EQ(qztest::wstring(buffer.get()), WIDE("\u65E5\u672C"));
  EXPECT_TRUE(buffer.intact());
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, CreateWideMeetsCreateNarrow) {
  const std::string wide_folder_text = folder();
  qztest::wstring wide_folder(wide_folder_text.begin(), wide_folder_text.end());
  QZ_STATUSFILE* wide = QZ_StatusCreateFileW(WIDE("\u8868.sts"), wide_folder.c_str());
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::string(wide->path), folder() + "\\\x95\x5C.sts");
  QZ_STATUSFILE* narrow = QZ_StatusCreateFileA("\x95\x5C.sts", folder().c_str());
  ASSERT_NE(narrow, nullptr);
  ASSERT_NE(QZ_StatusSetStringW(wide, WIDE("\u8868")), 0);
  char buffer[8];
  EXPECT_NE(QZ_StatusGetStringA(narrow, buffer, 8), 0);
  EXPECT_STREQ(buffer, "\x95\x5C");
  EXPECT_NE(QZ_StatusEndFile(wide, 0), 0);
  EXPECT_NE(QZ_StatusEndFile(narrow, 0), 0);
  // A name whose Shift-JIS form does not fit in 260 bytes: 200 double-byte characters.
  const qztest::wstring long_name(200, WCHAR(0x65E5));
  EXPECT_EQ(QZ_StatusCreateFileW(long_name.c_str(), wide_folder.c_str()), nullptr);
}

TEST_F(StatusTest, GetStringWideLeavesTheBufferAloneWhenTheTemporaryCannotBeHad) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "RUN"), 0);
  WCHAR buffer[4] = {WCHAR('q'), 0};
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_StatusGetStringW(status, buffer, 4), 0);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(buffer[0], WCHAR('q'));
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, WideTextsAreRefusedWhenTheirShiftJisFormCannotBeHad) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "KEEP"), 0);
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_StatusSetStringW(status, WIDE("RUN")), 0);
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_StatusIsStringWaitW(status, WIDE("KEEP"), 0), 2);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(read_bytes(file("job.sts")), "KEEP");
  QZ_StatusEndFile(status, 0);
}

// ---- Default folder -----------------------------------------------------------------

TEST_F(StatusTest, NoFolderMeansTheFolderNamedByTempFoundWithoutRegardToCase) {
  EnvOverride temp("TEMP", nullptr);
  EnvOverride tmp("TMP", nullptr);
  EnvOverride mixed("Temp", folder().c_str());
  QZ_STATUSFILE* status = QZ_StatusCreateFileA("job.sts", nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(std::string(status->path), folder() + "\\job.sts");
  EXPECT_TRUE(fs::exists(file("job.sts")));
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, TempOfMoreThan259UnitsGivesNull) {
  const std::string long_value(300, 'x');
  EnvOverride temp("TEMP", long_value.c_str());
  EXPECT_EQ(QZ_StatusCreateFileA("job.sts", nullptr), nullptr);
  EXPECT_EQ(QZ_StatusCreateFileW(WIDE("job.sts"), nullptr), nullptr);
}

#ifndef _WIN32
// Linux: without TEMP the default folder is TMPDIR, then /tmp.
TEST_F(StatusTest, WithoutTempTheDefaultFolderIsTmpdirThenTmp) {
  EnvOverride temp("TEMP", nullptr);
  {
    EnvOverride tmpdir("TMPDIR", folder().c_str());
    QZ_STATUSFILE* status = QZ_StatusCreateFileA("job.sts", nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(std::string(status->path), folder() + "\\job.sts");
    QZ_StatusEndFile(status, 0);
  }
  EnvOverride tmpdir("TMPDIR", nullptr);
  const std::string name = root_.filename().string() + ".sts";
  QZ_STATUSFILE* status = QZ_StatusCreateFileA(name.c_str(), nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(std::string(status->path), "/tmp\\" + name);
  EXPECT_TRUE(fs::exists("/tmp/" + name));
  QZ_StatusEndFile(status, 0);
  EXPECT_FALSE(fs::exists("/tmp/" + name));
}
#endif

// ---- Safe open -------------------------------------------------------------------------

// Plants a symbolic link; false where the system does not let this process.
bool plant_link(const fs::path& link, const fs::path& target) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

TEST_F(StatusTest, CreateDoesNotFollowASymbolicLinkAtTheStatusPath) {
  const fs::path target = root_ / "victim.txt";
  write_text(target, "precious");
  if (!plant_link(file("job.sts"), target)) GTEST_SKIP() << "symbolic links cannot be made here";
  EXPECT_EQ(create("job.sts"), nullptr);
  // A dangling link, which an open that creates would otherwise follow.
  const fs::path absent = root_ / "created-through-link.txt";
  ASSERT_TRUE(plant_link(file("new.sts"), absent));
  EXPECT_EQ(create("new.sts"), nullptr);
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_EQ(read_bytes(target), "precious");
}

TEST_F(StatusTest, TheStatusHandleIsNotInheritedByChildProcesses) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
#ifdef _WIN32
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(status->file, &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
#else
  // Every descriptor of this process that names the status file is close-on-exec.
  const fs::path target = fs::canonical(file("job.sts"));
  int seen = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path named = fs::read_symlink(entry.path(), error);
    if (error || named != target) continue;
    ++seen;
    const int fd = std::atoi(entry.path().filename().c_str());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_GE(seen, 1);
#endif
  QZ_StatusEndFile(status, 0);
}

// ---- Two sides ----------------------------------------------------------------------------

TEST_F(StatusTest, TwoSidesShareTheValueAndTheLastEndDeletesTheFile) {
  EnvOverride temp("TEMP", folder().c_str());
  OtherSide other;
  ASSERT_TRUE(other.start("hold", {"", "job.sts", sync_.string(), "0", "0"}));
  ASSERT_TRUE(wait_for_file(sync_ / "ready", 20000));
  QZ_STATUSFILE* status = QZ_StatusCreateFileA("job.sts", nullptr);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(read_bytes(file("job.sts")), "RUN");
  char buffer[16];
  EXPECT_NE(QZ_StatusGetStringA(status, buffer, 16), 0);
  EXPECT_STREQ(buffer, "RUN");
  EXPECT_NE(QZ_StatusGetStringA(status, buffer, 3), 0);
  EXPECT_STREQ(buffer, "RU");
  // The other side ends with wait 0 while this side holds the file: its end
  // succeeds and the file stays.
  write_text(sync_ / "go", "");
  EXPECT_EQ(other.finish(20000), 0);
  EXPECT_EQ(read_bytes(sync_ / "result"), "end=1 exists=1");
  EXPECT_TRUE(fs::exists(file("job.sts")));
  EXPECT_NE(QZ_StatusEndFile(status, 0), 0);
  EXPECT_FALSE(fs::exists(file("job.sts")));
}

TEST_F(StatusTest, EndWithWaitReturnsOnceTheOtherSideHasEnded) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  OtherSide other;
  ASSERT_TRUE(other.start("hold", args("job.sts", {"0", "800"})));
  ASSERT_TRUE(wait_for_file(sync_ / "ready", 20000));
  write_text(sync_ / "go", "");
  const auto start = Clock::now();
  EXPECT_NE(QZ_StatusEndFile(status, 1), 0);
  EXPECT_GE(elapsed_ms(start), 700);
  EXPECT_FALSE(fs::exists(file("job.sts")));
  EXPECT_EQ(other.finish(20000), 0);
}

TEST_F(StatusTest, EndWithWaitWhileTheOtherSideEndsWithWait) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  OtherSide other;
  ASSERT_TRUE(other.start("hold", args("job.sts", {"1", "0"})));
  ASSERT_TRUE(wait_for_file(sync_ / "ready", 20000));
  write_text(sync_ / "go", "");
  sleep_ms(300);  // the other side is now waiting for this one
  EXPECT_NE(QZ_StatusEndFile(status, 1), 0);
  EXPECT_EQ(other.finish(20000), 0);
  EXPECT_EQ(read_bytes(sync_ / "result"), "end=1 exists=0");
  EXPECT_FALSE(fs::exists(file("job.sts")));
}

TEST_F(StatusTest, EndWithWaitGivesUpOnAFileThatCanNeverBeDeleted) {
  // The status "file" is gone and a folder of the same name stands there: no
  // retry could ever delete it, so the end must not block.
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  const auto start = Clock::now();
  // Replace the file by a folder while the record is open (allowed on Linux;
  // on Windows the open handle refuses it, and the end deletes the file).
  std::error_code error;
  fs::remove(file("job.sts"), error);
  if (!error) fs::create_directory(file("job.sts"), error);
  EXPECT_NE(QZ_StatusEndFile(status, 1), 0);
  EXPECT_LT(elapsed_ms(start), 5000);
}

TEST_F(StatusTest, EveryWriteMovesTheLastWriteTime) {
  // Writes in quick succession must each leave a later last-write time, even
  // where the file system's clock is coarser than the gap between them.
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  const qz::os::FileHandle handle = reinterpret_cast<qz::os::FileHandle>(status->file);
  uint64_t before = 0;
  ASSERT_TRUE(qz::os::file_times(handle, nullptr, nullptr, &before));
  for (int i = 0; i < 200; ++i) {
    const int written = i % 2 ? QZ_StatusSetStringA(status, i % 4 == 1 ? "BUSY" : "DONE")
                              : QZ_StatusSetData(status, "\x01", 1);
    ASSERT_NE(written, 0);
    uint64_t after = 0;
    ASSERT_TRUE(qz::os::file_times(handle, nullptr, nullptr, &after));
    ASSERT_GT(after, before) << "write " << i;
    before = after;
  }
  QZ_StatusEndFile(status, 0);
}

// ---- Waits ----------------------------------------------------------------------------------

TEST_F(StatusTest, WaitForAValueAlreadyThereReturnsAtOnce) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  QZ_STATUSFILE* writer = create("job.sts");
  ASSERT_NE(writer, nullptr);
  // A new file, never written, holds the empty text.
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "", 0), 0);
  EXPECT_EQ(QZ_StatusIsStringWaitW(status, WIDE(""), 0), 0);
  EXPECT_EQ(QZ_StatusIsDataWait(status, "", 0, 0), 0);
  struct Case {
    const char* what;
    const char* value;
    const char* expected;
    DWORD timeout;
  } cases[] = {
      {"match", "DONE", "DONE", 5000},
      {"empty text on an empty file", "", "", 5000},
      {"timeout 0", "DONE", "DONE", 0},
      {"no limit", "DONE", "DONE", qz::os::kWaitForever},
  };
  for (const Case& c : cases) {
    ASSERT_NE(QZ_StatusSetStringA(status, c.value), 0);
    // Bounds the wait without a limit should it miss the value.
    LaterWrite rescue([&] { QZ_StatusSetStringA(writer, c.expected); }, -1, 10000);
    const auto start = Clock::now();
    EXPECT_EQ(QZ_StatusIsStringWaitA(status, c.expected, c.timeout), 0) << c.what;
    EXPECT_LT(elapsed_ms(start), 1000) << c.what;
    rescue.stop();
    EXPECT_FALSE(rescue.rescued()) << c.what;
  }
  ASSERT_NE(QZ_StatusSetStringW(status, WIDE("\u5B8C\u4E86")), 0);  // 完了
  EXPECT_EQ(QZ_StatusIsStringWaitW(status, WIDE("\u5B8C\u4E86"), 0), 0);
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "\x8A\xAE\x97\xB9", 0), 0);
  ASSERT_NE(QZ_StatusSetData(status, "\x01\x00\x02", 3), 0);
  EXPECT_EQ(QZ_StatusIsDataWait(status, "\x01\x00\x02", 3, 0), 0);
  EXPECT_EQ(QZ_StatusIsDataWait(status, "\x01\x00", 2, 0), 0);  // the first two bytes
  QZ_StatusEndFile(writer, 0);
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, WaitTimesOutWhenNobodyWrites) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "DONE!"), 0);
  sleep_ms(50);  // let the notice of that write pass
  struct Case {
    const char* what;
    std::function<int()> wait;
    DWORD timeout;
  } cases[] = {
      {"text that only begins the value", [&] { return QZ_StatusIsStringWaitA(status, "DONE", 300); }, 300},
      {"longer text", [&] { return QZ_StatusIsStringWaitA(status, "DONE!!", 300); }, 300},
      {"timeout 0", [&] { return QZ_StatusIsStringWaitA(status, "BUSY", 0); }, 0},
      {"wide", [&] { return QZ_StatusIsStringWaitW(status, WIDE("BUSY"), 300); }, 300},
      {"data larger than the file", [&] { return QZ_StatusIsDataWait(status, "DONE!\0\0\0", 8, 300); }, 300},
      {"other data", [&] { return QZ_StatusIsDataWait(status, "DONE?", 5, 0); }, 0},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(c.wait(), 1) << c.what;
    const long long took = elapsed_ms(start);
    EXPECT_GE(took, static_cast<long long>(c.timeout) - 20) << c.what;
    EXPECT_LT(took, static_cast<long long>(c.timeout) + 2000) << c.what;
  }
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, WaitSeesBusyThenDoneFromTheOtherSide) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "IDLE"), 0);
  OtherSide other;
  ASSERT_TRUE(other.start("busy_done", args("job.sts")));
  ASSERT_TRUE(wait_for_file(sync_ / "ready", 20000));
  write_text(sync_ / "go", "");
  const auto start = Clock::now();
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "DONE", 10000), 0);
  EXPECT_GE(elapsed_ms(start), 80);  // after both writes
  char buffer[8];
  EXPECT_NE(QZ_StatusGetStringA(status, buffer, 8), 0);
  EXPECT_STREQ(buffer, "DONE");
  write_text(sync_ / "finish", "");
  EXPECT_EQ(other.finish(20000), 0);
  QZ_StatusEndFile(status, 0);
}

// Writes to another file every 100 ms keep a wait with a timeout of 500 ms
// alive: it ends only a full timeout after the last of them.
TEST_F(StatusTest, WritesToAnotherFileInTheFolderKeepTheWaitAlive) {
  constexpr DWORD kTimeout = 500;
  constexpr int kWrites = 15;
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "IDLE"), 0);
  const fs::path other_file = file("other.txt");
  // A writer held up for most of the timeout (a loaded machine) would let the
  // wait end rightly; such a round proves nothing and is run again.
  for (int round = 0; round < 3; ++round) {
    long long last_write = 0;
    long long widest_gap = 0;
    const auto start = Clock::now();
    std::thread writer([&] {
      for (int i = 0; i < kWrites; ++i) {
        // Taken before the write, so that its notice cannot come earlier.
        const long long at = elapsed_ms(start);
        if (i > 0) widest_gap = std::max(widest_gap, at - last_write);
        last_write = at;
        {
          std::ofstream out(other_file, std::ios::binary | std::ios::app);
          out << i;
        }
        sleep_ms(100);
      }
    });
    const int result = QZ_StatusIsStringWaitA(status, "DONE", kTimeout);
    const long long took = elapsed_ms(start);
    writer.join();
    if (widest_gap >= static_cast<long long>(kTimeout) - 150) continue;
    EXPECT_EQ(result, 1);
    EXPECT_GE(took, last_write + static_cast<long long>(kTimeout) - 20)
        << "the wait ended before a full timeout had passed after the last write";
    EXPECT_LT(took, last_write + static_cast<long long>(kTimeout) + 3000);
    QZ_StatusEndFile(status, 0);
    return;
  }
  QZ_StatusEndFile(status, 0);
  GTEST_SKIP() << "the writer never kept to its pace of 100 ms";
}

TEST_F(StatusTest, WaitMatchesAfterALaterWriteWithoutTimeLimit) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(QZ_StatusSetStringA(status, "IDLE"), 0);
  QZ_STATUSFILE* writer_side = create("job.sts");
  ASSERT_NE(writer_side, nullptr);
  {
    // Written 100 ms after the wait began; written again only if the wait
    // missed it for 10 s, so that the test ends either way.
    LaterWrite writer([&] { QZ_StatusSetStringW(writer_side, WIDE("\u5B8C\u4E86")); }, 100, 10000);
    EXPECT_EQ(QZ_StatusIsStringWaitW(status, WIDE("\u5B8C\u4E86"), qz::os::kWaitForever), 0);
    writer.stop();
    EXPECT_FALSE(writer.rescued()) << "the wait missed the write";
  }
  {
    // A value shorter than the bytes expected, even one that begins them, is
    // no match: the wait goes on to the longer value.
    ASSERT_NE(QZ_StatusSetData(status, "\x01\x02\x03", 3), 0);
    LaterWrite writer([&] { QZ_StatusSetData(writer_side, "\x01\x02\x03\x04", 4); }, 100, 10000);
    const auto start = Clock::now();
    EXPECT_EQ(QZ_StatusIsDataWait(status, "\x01\x02\x03\x04", 4, 20000), 0);
    EXPECT_GE(elapsed_ms(start), 90);
    writer.stop();
    EXPECT_FALSE(writer.rescued()) << "the wait missed the write";
  }
  QZ_StatusEndFile(writer_side, 0);
  QZ_StatusEndFile(status, 0);
}

TEST_F(StatusTest, WaitFailsWhenItsFolderCannotBeWatched) {
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  // The record's path names a folder that does not exist (the record itself
  // is changed: the library keeps state behind it, so it must not be copied).
  const std::string path = status->path;
  std::snprintf(status->path, sizeof status->path, "%s\\x", (folder_ / "missing").string().c_str());
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "DONE", 0), 2);
  std::snprintf(status->path, sizeof status->path, "%s", path.c_str());
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "", 0), 0) << "the same record watches its own folder again";
  QZ_StatusEndFile(status, 0);
}

// Two processes, 500 rounds: the writer sets BUSY and then DONE within a
// millisecond; the waiter must see every DONE, never running into its timeout.
//
// The flush of each write can take milliseconds on a disk, which would keep the
// two writes apart; where a memory file system is at hand (/dev/shm on Linux)
// the channel lives there, so that the writes really come within a millisecond,
// well inside the file-system clock's resolution.
TEST_F(StatusTest, StressEveryDoneIsSeen) {
  constexpr int kRounds = 500;
  fs::path stress_folder = folder_;
  std::error_code error;
  if (fs::is_directory("/dev/shm", error)) {
    const fs::path memory = fs::path("/dev/shm") / root_.filename();
    if (fs::create_directories(memory, error)) stress_folder = memory;
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{stress_folder == folder_ ? fs::path() : stress_folder};
  const std::string where = stress_folder.string();
  QZ_STATUSFILE* main_channel = QZ_StatusCreateFileA("stress.sts", where.c_str());
  QZ_STATUSFILE* control = QZ_StatusCreateFileA("stress.sts.ctl", where.c_str());
  ASSERT_NE(main_channel, nullptr);
  ASSERT_NE(control, nullptr);
  OtherSide other;
  ASSERT_TRUE(other.start("stress_writer", {where, "stress.sts", sync_.string(), std::to_string(kRounds)}));
  ASSERT_TRUE(wait_for_file(sync_ / "ready", 20000));
  int misses = 0;
  long long slowest = 0;
  for (int i = 0; i < kRounds && misses < 5; ++i) {
    const std::string go = "GO " + std::to_string(i);
    const std::string done = "DONE " + std::to_string(i);
    ASSERT_NE(QZ_StatusSetStringA(control, go.c_str()), 0);
    const auto start = Clock::now();
    const int result = QZ_StatusIsStringWaitA(main_channel, done.c_str(), 5000);
    slowest = std::max(slowest, elapsed_ms(start));
    if (result != 0) {
      ++misses;
      ADD_FAILURE() << "round " << i << ": wait result " << result;
    }
  }
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(other.finish(30000), 0);
  const int close_pairs = std::atoi(read_bytes(sync_ / "result").c_str());
  std::printf("stress in %s: %d of %d rounds wrote BUSY and DONE within a millisecond; slowest round %lld ms\n",
              where.c_str(), close_pairs, kRounds, slowest);
  QZ_StatusEndFile(main_channel, 0);
  QZ_StatusEndFile(control, 0);
}

// ---- Platform pieces -------------------------------------------------------------------------

TEST(StatusEnvironment, ReadEnvironment) {
  EnvOverride set("QZ_STATUS_TEST_VALUE", "abc");
  EnvOverride empty("QZ_STATUS_TEST_EMPTY", "");
  EnvOverride gone("QZ_STATUS_TEST_GONE", nullptr);
  struct Case {
    const WCHAR* name;
    size_t capacity;
    qz::os::EnvStatus status;
    const WCHAR* value;  // buffer afterwards
  } cases[] = {
      {WIDE("QZ_STATUS_TEST_VALUE"), 8, qz::os::EnvStatus::kSet, WIDE("abc")},
      {WIDE("qz_status_test_value"), 8, qz::os::EnvStatus::kSet, WIDE("abc")},
      {WIDE("QZ_STATUS_TEST_VALUE"), 4, qz::os::EnvStatus::kSet, WIDE("abc")},
      {WIDE("QZ_STATUS_TEST_VALUE"), 3, qz::os::EnvStatus::kTooLong, WIDE("untouched")},
      {WIDE("QZ_STATUS_TEST_GONE"), 8, qz::os::EnvStatus::kNotSet, WIDE("untouched")},
      {WIDE("QZ_STATUS_TEST_VALU"), 8, qz::os::EnvStatus::kNotSet, WIDE("untouched")},
      {WIDE(""), 8, qz::os::EnvStatus::kNotSet, WIDE("untouched")},
  };
  for (const Case& c : cases) {
    WCHAR buffer[16];
    const qztest::wstring untouched = WIDE("untouched");
    std::copy(untouched.c_str(), untouched.c_str() + untouched.size() + 1, buffer);
    EXPECT_EQ(qz::os::read_environment(c.name, buffer, c.capacity), c.status) << qztest::utf8(c.name);
    EXPECT_EQ(qztest::wstring(buffer), c.value) << qztest::utf8(c.name);
  }
  // Set and empty is set. Windows may not keep an empty variable at all.
  WCHAR buffer[4] = {WCHAR('x'), 0};
  const qz::os::EnvStatus status = qz::os::read_environment(WIDE("QZ_STATUS_TEST_EMPTY"), buffer, 4);
  if (status == qz::os::EnvStatus::kSet) {
    EXPECT_EQ(buffer[0], 0);
  }
}

// Names that share their first letter but differ later, or whose first
// characters differ only in bit 0x20 without being letters, are told apart.
TEST(StatusEnvironment, NamesAreComparedWhole) {
  EnvOverride at("@QZ_STATUS_TEST", "at");
  EnvOverride first("QZ_STATUS_TEST_A", "first");
  EnvOverride second("QZ_STATUS_TEST_B", "second");
  struct Case {
    const WCHAR* name;
    qz::os::EnvStatus status;
    const WCHAR* value;
  } cases[] = {
      {WIDE("@QZ_STATUS_TEST"), qz::os::EnvStatus::kSet, WIDE("at")},
      {WIDE("`QZ_STATUS_TEST"), qz::os::EnvStatus::kNotSet, WIDE("untouched")},
      {WIDE("`qz_status_test"), qz::os::EnvStatus::kNotSet, WIDE("untouched")},
      {WIDE("QZ_STATUS_TEST_B"), qz::os::EnvStatus::kSet, WIDE("second")},
      {WIDE("qz_status_test_a"), qz::os::EnvStatus::kSet, WIDE("first")},
      {WIDE("\u00C0QZ_STATUS_TEST"), qz::os::EnvStatus::kNotSet, WIDE("untouched")},
  };
  for (const Case& c : cases) {
    WCHAR buffer[16];
    const qztest::wstring untouched = WIDE("untouched");
    std::copy(untouched.c_str(), untouched.c_str() + untouched.size() + 1, buffer);
    EXPECT_EQ(qz::os::read_environment(c.name, buffer, 16), c.status) << qztest::utf8(c.name);
    EXPECT_EQ(qztest::wstring(buffer), c.value) << qztest::utf8(c.name);
  }
}

#ifndef _WIN32
// Only Linux can hold names that differ in case alone: the exact one wins
// wherever it stands, else the first that matches without regard to case.
TEST(StatusEnvironment, ExactNameWinsOverCaseBlindOne) {
  EnvOverride lower("qz_status_test_case", "lower");
  EnvOverride upper("QZ_STATUS_TEST_CASE", "upper");
  const struct {
    const WCHAR* name;
    const WCHAR* value;
  } cases[] = {
      {WIDE("QZ_STATUS_TEST_CASE"), WIDE("upper")},
      {WIDE("qz_status_test_case"), WIDE("lower")},
      {WIDE("Qz_Status_Test_Case"), WIDE("lower")},
  };
  for (const auto& c : cases) {
    WCHAR buffer[16] = {};
    EXPECT_EQ(qz::os::read_environment(c.name, buffer, 16), qz::os::EnvStatus::kSet) << qztest::utf8(c.name);
    EXPECT_EQ(qztest::wstring(buffer), c.value) << qztest::utf8(c.name);
  }
}
#endif

TEST(StatusEnvironment, ValuesAreUtf16) {
#ifdef _WIN32
  SetEnvironmentVariableW(L"QZ_STATUS_TEST_JA", L"\u65E5\u672C");
#else
  setenv("QZ_STATUS_TEST_JA", "\xE6\x97\xA5\xE6\x9C\xAC", 1);
#endif
  WCHAR buffer[8];
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_STATUS_TEST_JA"), buffer, 8), qz::os::EnvStatus::kSet);
  EXPECT_EQ(qztest::wstring(buffer), WIDE("\u65E5\u672C"));
  // Six bytes of UTF-8, two units: capacity 3 holds them and the terminator.
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_STATUS_TEST_JA"), buffer, 3), qz::os::EnvStatus::kSet);
  EXPECT_EQ(qztest::wstring(buffer), WIDE("\u65E5\u672C"));
  EXPECT_EQ(qz::os::read_environment(WIDE("QZ_STATUS_TEST_JA"), buffer, 2), qz::os::EnvStatus::kTooLong);
#ifdef _WIN32
  SetEnvironmentVariableW(L"QZ_STATUS_TEST_JA", nullptr);
#else
  unsetenv("QZ_STATUS_TEST_JA");
#endif
}

TEST_F(StatusTest, ChangeNotificationSignalsWritesAndTimesOut) {
  const std::string text = folder();
  const qztest::wstring wide(text.begin(), text.end());
  qz::os::ChangeNotification notification(wide.c_str());
  ASSERT_TRUE(notification.valid());
  EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kTimeout);
  auto start = Clock::now();
  EXPECT_EQ(notification.wait(200), qz::os::WaitResult::kTimeout);
  EXPECT_GE(elapsed_ms(start), 180);
  write_text(file("a.txt"), "one");
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
  // Signalled until renewed; a change after the signal is kept for the next wait.
  EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kSignalled);
  write_text(file("a.txt"), "two");
  EXPECT_TRUE(notification.renew());
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
  EXPECT_TRUE(notification.renew());
  // Late notices of those writes (a system may deliver one write as several)
  // die out; then the quiet folder signals nothing.
  for (int i = 0; i < 10 && notification.wait(300) == qz::os::WaitResult::kSignalled; ++i)
    EXPECT_TRUE(notification.renew());
  EXPECT_EQ(notification.wait(100), qz::os::WaitResult::kTimeout);
}

TEST_F(StatusTest, ChangeNotificationOnAMissingFolderIsInvalid) {
  const std::string text = (folder_ / "missing").string();
  const qztest::wstring wide(text.begin(), text.end());
  const WCHAR* folders[] = {wide.c_str(), WIDE("")};
  for (const WCHAR* f : folders) {
    qz::os::ChangeNotification notification(f);
    EXPECT_FALSE(notification.valid()) << qztest::utf8(f);
    EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kFailed);
    EXPECT_FALSE(notification.renew());
  }
}

// A notification kept for the next wait drops what it noticed before that wait.
TEST_F(StatusTest, ChangeNotificationWatchedAgainDropsEarlierChanges) {
  const std::string text = folder();
  const qztest::wstring wide(text.begin(), text.end());
  qz::os::ChangeNotification notification;
  EXPECT_FALSE(notification.valid());
  ASSERT_TRUE(notification.watch(wide.c_str()));
  write_text(file("a.txt"), "one");
  sleep_ms(50);
  ASSERT_TRUE(notification.watch(wide.c_str()));
  EXPECT_EQ(notification.wait(200), qz::os::WaitResult::kTimeout);
  write_text(file("a.txt"), "two");
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
  // Another folder, then the first one again, with the same object.
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  const std::string other_text = other.string();
  const qztest::wstring other_wide(other_text.begin(), other_text.end());
  ASSERT_TRUE(notification.watch(other_wide.c_str()));
  write_text(file("a.txt"), "three");
  EXPECT_EQ(notification.wait(200), qz::os::WaitResult::kTimeout) << "a change in the folder watched before";
  write_text(other / "b.txt", "one");
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
  ASSERT_TRUE(notification.watch(wide.c_str()));
  write_text(file("a.txt"), "four");
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
  const qztest::wstring missing = wide + WIDE("\\missing");
  EXPECT_FALSE(notification.watch(missing.c_str()));
  EXPECT_FALSE(notification.valid());
  EXPECT_EQ(notification.wait(0), qz::os::WaitResult::kFailed);
}

#ifndef _WIN32
// Linux: the inotify instances this process holds.
int inotify_instances() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify" && !error) ++count;
  }
  return count;
}

// The waits of a thread share one notification instance, whatever the channel:
// made by the first wait, closed when the thread ends, not inherited by
// programs started later; a forked child that waits makes its own rather than
// take events from its parent's queue.
TEST_F(StatusTest, WaitsOfAThreadShareOneNotificationInstance) {
  const int before = inotify_instances();
  QZ_STATUSFILE* channels[3] = {create("a.sts"), create("b.sts"), QZ_StatusCreateFileA("c.sts", sync_.string().c_str())};
  for (QZ_STATUSFILE* status : channels) {
    ASSERT_NE(status, nullptr);
    ASSERT_NE(QZ_StatusSetStringA(status, "RUN"), 0);
  }
  int during = -1;
  bool close_on_exec = true;
  std::thread waiter([&] {
    for (int i = 0; i < 20; ++i) {
      for (QZ_STATUSFILE* status : channels) {
        EXPECT_EQ(QZ_StatusIsStringWaitA(status, "RUN", 0), 0);
        EXPECT_EQ(QZ_StatusIsStringWaitA(status, "DONE", 0), 1);
      }
    }
    during = inotify_instances();
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify" || error) continue;
      if (!(fcntl(std::atoi(entry.path().filename().c_str()), F_GETFD) & FD_CLOEXEC)) close_on_exec = false;
    }
  });
  waiter.join();
  EXPECT_EQ(during, before + 1);
  EXPECT_TRUE(close_on_exec);
  EXPECT_EQ(inotify_instances(), before) << "the thread's instance is closed with it";
  EXPECT_EQ(QZ_StatusIsStringWaitA(channels[0], "RUN", 0), 0);
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int inherited = inotify_instances();
    const int waited = QZ_StatusIsStringWaitA(channels[0], "DONE", 0);
    _exit(waited == 1 && inotify_instances() == inherited + 1 ? 0 : 1);
  }
  int child_status = -1;
  ASSERT_EQ(waitpid(child, &child_status, 0), child);
  EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0)
      << "the child's wait must use an instance of its own";
  EXPECT_EQ(QZ_StatusIsStringWaitA(channels[0], "RUN", 0), 0);
  for (QZ_STATUSFILE* status : channels) QZ_StatusEndFile(status, 0);
}

// Linux: a folder removed and made anew at the same path is watched again by
// the next watch() of the same object (the kernel dropped the old watch).
TEST_F(StatusTest, ChangeNotificationWatchesAFolderMadeAnew) {
  const fs::path again = root_ / "again";
  fs::create_directories(again);
  const std::string text = again.string();
  const qztest::wstring wide(text.begin(), text.end());
  qz::os::ChangeNotification notification;
  ASSERT_TRUE(notification.watch(wide.c_str()));
  fs::remove(again);
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kGone) << "the folder itself was deleted";
  fs::create_directories(again);
  ASSERT_TRUE(notification.watch(wide.c_str()));
  EXPECT_EQ(notification.wait(100), qz::os::WaitResult::kTimeout);
  write_text(again / "a.txt", "one");
  EXPECT_EQ(notification.wait(5000), qz::os::WaitResult::kSignalled);
}

// Linux: a wait without a time limit ends with 2 when its status file is
// deleted or its folder removed or moved behind the library's back (the
// library's own handles forbid the deletion; a plain unlink does not ask).
TEST_F(StatusTest, WaitEndsWhenTheChannelIsGone) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& file)> remove;
  } cases[] = {
      {"status file deleted", [](const fs::path&, const fs::path& f) { ::unlink(f.c_str()); }},
      {"status file deleted and folder removed",
       [](const fs::path& d, const fs::path& f) {
         ::unlink(f.c_str());
         ::rmdir(d.c_str());
       }},
      {"folder moved", [this](const fs::path& d, const fs::path&) { fs::rename(d, root_ / "moved"); }},
  };
  int round = 0;
  for (const Case& c : cases) {
    const fs::path channel = root_ / ("gone" + std::to_string(++round));
    const fs::path sync = root_ / ("sync" + std::to_string(round));
    fs::create_directories(channel);
    fs::create_directories(sync);
    OtherSide waiter;
    ASSERT_TRUE(waiter.start("wait_forever", {channel.string(), "job.sts", sync.string()})) << c.what;
    ASSERT_TRUE(wait_for_file(sync / "ready", 20000)) << c.what;
    sleep_ms(100);  // into its wait
    c.remove(channel, channel / "job.sts");
    EXPECT_EQ(waiter.finish(10000), 2) << c.what << " (-1: still waiting after 10 s)";
    std::error_code ignored;
    fs::remove_all(root_ / "moved", ignored);
  }
}

// Linux: a write that meets a full disk fails and leaves the empty value, never
// the part that fitted; once there is room again the next write succeeds.
TEST(StatusFullDisk, AFailedWriteLeavesTheValueEmpty) {
  const qztest::SmallDiskOutcome outcome = qztest::run_on_small_disk(64, [](const fs::path& disk) -> std::string {
    QZ_STATUSFILE* status = QZ_StatusCreateFileA("job.sts", disk.string().c_str());
    if (!status) return "create failed";
    if (!QZ_StatusSetStringA(status, "RUN")) return "the first write failed";
    // Full, but for the page the value itself holds, which the cut frees.
    if (!qztest::fill_disk_leaving(disk, 0)) return "the disk could not be filled";
    std::string failures;
    for (const size_t size : {size_t(6000), size_t(4097), size_t(20000)}) {
      const std::string value(size, 'v');
      const int set = size % 2 ? QZ_StatusSetData(status, value.data(), static_cast<DWORD>(size))
                               : QZ_StatusSetStringA(status, value.c_str());
      char buffer[64] = "untouched";
      const int got = QZ_StatusGetStringA(status, buffer, sizeof buffer);
      std::error_code error;
      const auto length = fs::file_size(disk / "job.sts", error);
      if (set != 0) failures += "write of " + std::to_string(size) + " bytes reported success; ";
      if (got == 0 || buffer[0] != 0 || length != 0)
        failures += "after " + std::to_string(size) + " bytes the value holds " + std::to_string(length) + " bytes; ";
    }
    fs::remove(disk / "filler");
    const std::string value(6000, 'w');
    if (!QZ_StatusSetStringA(status, value.c_str())) failures += "the write after freeing space failed; ";
    std::error_code error;
    if (fs::file_size(disk / "job.sts", error) != 6000) failures += "the value is not whole; ";
    QZ_StatusEndFile(status, 0);
    return failures;
  });
  if (!outcome.ran) GTEST_SKIP() << "no small disk here: " << outcome.message;
  EXPECT_EQ(outcome.message, "");
}

// Linux: deleting some other file of the folder wakes the wait, which goes on
// with the time it had left instead of starting its timeout again.
TEST_F(StatusTest, DeletingAnotherFileDoesNotRestartTheTimeout) {
  constexpr DWORD kTimeout = 600;
  QZ_STATUSFILE* status = create("job.sts");
  ASSERT_NE(status, nullptr);
  for (int i = 0; i < 20; ++i) write_text(file(("other" + std::to_string(i)).c_str()), "x");
  sleep_ms(50);
  std::atomic<bool> stop{false};
  std::thread deleter([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      sleep_ms(100);
      fs::remove(file(("other" + std::to_string(i)).c_str()));
    }
  });
  const auto start = Clock::now();
  EXPECT_EQ(QZ_StatusIsStringWaitA(status, "DONE", kTimeout), 1);
  const long long took = elapsed_ms(start);
  stop = true;
  deleter.join();
  EXPECT_GE(took, static_cast<long long>(kTimeout) - 20);
  EXPECT_LT(took, static_cast<long long>(kTimeout) + 90) << "a deletion started the timeout again";
  QZ_StatusEndFile(status, 0);
}
#endif

TEST(StatusSleep, SleepsAtLeastTheTimeAsked) {
  const auto start = Clock::now();
  qz::os::sleep_milliseconds(60);
  EXPECT_GE(elapsed_ms(start), 55);
}

}  // namespace
