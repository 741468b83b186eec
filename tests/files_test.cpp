// The files family and the file part of the platform layer: queries, folder
// trees, sizes and times, text files in both encodings and both widths, sharing
// between handles and (on Linux) between processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/allocator.h"
#include "frame/text.h"
#include "platform/os.h"
#include "qzutil.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace {

namespace fs = std::filesystem;
using qztest::wstring;

// Runs the qz::os file calls and the QZ_ file functions on real files, then checks results, error
// codes and the bytes left on disk. The FilesTest fixture gives a test its own folder, and P and
// PW build narrow and wide paths into it. Content is prepared with write_bytes and judged with
// read_bytes, which use binary stdio and so bypass the library's line-end and encoding work. A
// stream has to be closed before its file is compared, because buffered text may not be on disk
// earlier. This first helper tells Wine from Windows, so that two tests can leave out checks on
// which they differ.
bool under_wine() {
#ifdef _WIN32
  // Wine's ntdll.dll exports wine_get_version and that of Windows does not, so finding the symbol
  // settles the question. GetModuleHandleA adds no reference to the module, so there is nothing to
  // release.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Goes into the folder name in SetUp, which keeps test programs that run at the same time in the
// same directory apart.
int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// Bytes from a literal that may hold NULs: B("a\0b") is three bytes.
template <size_t N>
std::string B(const char (&text)[N]) {
  // N counts the terminating NUL of the literal, hence the minus one. The length has to be passed
  // because a string built from the pointer alone would stop at the first NUL: B("a\0") has N = 3
  // and gives two bytes, one UTF-16 unit.
  return std::string(text, N - 1);
}

// A UTF-8 text as a wide text.
wstring W(const std::string& text) {
  // The input has to be well-formed UTF-8, since the continuation bytes are fetched without a look
  // at the length. Shift-JIS bytes must not come through here; tests with Japanese names keep a
  // UTF-8 literal for the wide call and a Shift-JIS one for the narrow call.
  wstring out;
  for (size_t i = 0; i < text.size();) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow: 0xC3 has one, 0xE6 two, 0xF0 three,
    // and a byte below 0xC0 stands alone.
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Strips the length marker from the lead byte. For E6 97 A5 extra is 2, the mask is 0x0F and c
    // becomes 6; the loop below then shifts in 0x17 and 0x25, which gives 0x65E5. A byte without
    // followers keeps its value.
    if (extra) c &= 0x3F >> extra;
    for (size_t k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    // Code points above 0xFFFF need a surrogate pair. For U+1F600 the rest after subtracting
    // 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
  }
  return out;
}

// Contents are compared in this form so that a failed check prints NULs, line ends and marks
// legibly, for example "FF FE 0D 00".
std::string hex_bytes(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The element type must be unsigned: with a signed char a byte such as 0xFF would be negative
  // and b >> 4 would index before the digits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The path as the C library of the test takes it.
std::string slashed(std::string path) {
  // Outside Windows a backslash is an ordinary character of a name, so stdio and std::filesystem
  // need the slash. The replacement goes byte by byte, which suits ASCII paths; the 0x5C second
  // byte of a Shift-JIS character would be turned as well, so paths with such names are checked
  // through the library instead.
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string read_bytes(const std::string& path) {
  // A file that cannot be opened gives "<missing>" rather than an empty string, so a comparison
  // with an expected empty file still tells the two apart. Binary mode keeps the CR bytes and a
  // Ctrl-Z in the result.
  std::string out;
  FILE* f = std::fopen(slashed(path).c_str(), "rb");
  if (!f) return "<missing>";
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  std::fclose(f);
  return out;
}

// Replaces the former content and writes the bytes untranslated, so a CR LF in a test file has to
// be spelled out. A failed ASSERT here marks the test as failed but leaves just this helper; the
// calling test goes on.
void write_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(slashed(path).c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Every test works in a folder of its own below the current directory, named
// relative to it, and removed afterwards.
class FilesTest : public ::testing::Test {
 protected:
  // Google Test calls this before the body of a test. create_directory returns false for a folder
  // that exists, so a name that was used before stops the test instead of letting it work among
  // old files.
  void SetUp() override {
    // Process ids repeat between runs under Wine: the clock makes the name new.
    static std::atomic<int> counter{0};
    // The remainder keeps this part of the name to ten digits at most, so the folder name stays
    // short next to the 260-character paths some tests build. The counter parts the tests of one
    // process.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = "qz_files_" + std::to_string(process_id()) + "_" + std::to_string(now % 1000000007) + "_" +
           std::to_string(counter++);
    ASSERT_TRUE(fs::create_directory(dir_));
  }
  void TearDown() override {
    // With an error code remove_all does not throw. A test that left early through an ASSERT may
    // still have a file open, and a folder that cannot be removed should not hide the real
    // failure.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A path inside the folder, with backslashes as a Windows program writes it.
  std::string P(const std::string& name) const { return dir_ + "\\" + name; }
  // The name is UTF-8 here, while P passes its bytes on as they are. A Japanese name therefore
  // needs a different literal for the narrow functions.
  wstring PW(const std::string& name) const { return W(P(name)); }
  // Asks the file system directly, not QZ_CheckFile, so the answer does not depend on the code
  // under test. The name has to be ASCII because of slashed.
  bool exists(const std::string& name) const { return fs::exists(slashed(P(name))); }

  // Relative and without a trailing separator. The paths built from it hold good as long as the
  // current directory stays the same, so a call that changed it would break the rest of the test.
  std::string dir_;
};

// ---- Platform layer: sharing, deletion, last-write stamps ------------------

using namespace qz::os;

// Two opens agree when the access of each is contained in the share of the other, and the table
// breaks this rule from both sides. In "reader that refuses a present writer" the first handle
// shares reading and writing, yet the second is refused because its own share leaves out the
// writing the first already has.
TEST_F(FilesTest, PlatformOpensFollowTheSharingOfOpenHandles) {
  struct Case {
    const char* name;
    unsigned first_access, first_share, second_access, second_share;
    bool second_opens;
  };
  // R, RW and WO are accesses, SR and SRW are shares. In a row the first pair belongs to the
  // handle opened first and the second pair to the one that follows.
  const unsigned R = kAccessRead, RW = kAccessRead | kAccessWrite, WO = kAccessWrite;
  const unsigned SR = kShareRead, SRW = kShareRead | kShareWrite;
  const Case cases[] = {
      {"readers sharing reading", R, SR, R, SR, true},
      {"writer after a reader that shares reading only", R, SR, RW, SRW, false},
      {"reader after a reader that shares nothing", R, kShareNone, R, SRW, false},
      {"reader that refuses a present writer", RW, SRW, R, SR, false},
      {"both sharing reading and writing", RW, SRW, RW, SRW, true},
      {"reader after a writer that shares reading", WO, SR, R, SRW, true},
      {"writer after a writer that shares reading", WO, SR, WO, SRW, false},
      {"no-sharing reader after a reader", R, SRW, R, kShareNone, false},
  };
  write_bytes(P("s.txt"), "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FsError error = FsError::kNone;
    FileHandle first = open_file(PW("s.txt").c_str(), c.first_access, c.first_share, Disposition::kOpenExisting);
    ASSERT_NE(first, nullptr);
    FileHandle second = open_file(PW("s.txt").c_str(), c.second_access, c.second_share, Disposition::kOpenExisting, &error);
    EXPECT_EQ(second != nullptr, c.second_opens);
    // The code has to name the conflict; a null handle alone could also come from a wrong path.
    if (!c.second_opens) EXPECT_EQ(error, FsError::kSharingViolation);
    if (second) close_file(second);
    close_file(first);
    // Closing gives the file back to everyone.
    FileHandle alone = open_file(PW("s.txt").c_str(), RW, kShareNone, Disposition::kOpenExisting);
    // This open asks for reading and writing and shares nothing, so it would clash with a handle
    // that was still registered. Its success shows that neither the accepted nor the refused
    // second open left a trace.
    EXPECT_NE(alone, nullptr);
    close_file(alone);
  }
}

// Create-always empties an existing file, so the sharing check has to come before the cut. If the
// open truncated first and looked at the holder afterwards, it would still return null but the
// five bytes would be gone.
TEST_F(FilesTest, PlatformRefusedCreateAlwaysLeavesTheFileUncut) {
  write_bytes(P("keep.txt"), "12345");
  FileHandle holder = open_file(PW("keep.txt").c_str(), kAccessRead, kShareRead, Disposition::kOpenExisting);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(open_file(PW("keep.txt").c_str(), kAccessWrite, kShareNone, Disposition::kCreateAlways), nullptr);
  close_file(holder);
  EXPECT_EQ(read_bytes(P("keep.txt")), "12345");
}

TEST_F(FilesTest, PlatformDeleteWaitsForHandlesThatRefuseDeletion) {
  // Follows one file through three states: held without delete sharing, held with it, and gone.
  // The same error variable is used for the first and the last, so the final check also shows that
  // the earlier sharing violation is replaced.
  write_bytes(P("d.txt"), "x");
  FileHandle holder = open_file(PW("d.txt").c_str(), kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                                Disposition::kOpenExisting);
  ASSERT_NE(holder, nullptr);
  FsError error = FsError::kNone;
  EXPECT_FALSE(delete_file(PW("d.txt").c_str(), &error));
  EXPECT_EQ(error, FsError::kSharingViolation);
  close_file(holder);
  FileHandle sharing = open_file(PW("d.txt").c_str(), kAccessRead, kShareRead | kShareWrite | kShareDelete,
                                 Disposition::kOpenExisting);
  ASSERT_NE(sharing, nullptr);
  EXPECT_TRUE(delete_file(PW("d.txt").c_str()));
  // The handle is closed before the name is looked up, because Windows can keep the name of a
  // deleted file until its last handle is closed.
  close_file(sharing);
  EXPECT_FALSE(exists("d.txt"));
  EXPECT_FALSE(delete_file(PW("d.txt").c_str(), &error));
  EXPECT_EQ(error, FsError::kNotFound);
}

// Every kind of holder: deletion waits for those that do not share it.
TEST_F(FilesTest, PlatformDeleteFollowsTheHoldersDeleteSharing) {
  struct Case {
    const char* name;
    unsigned access, share;
    bool deletable;
  };
  // The access differs between the rows to show that it plays no part: the outcome follows from
  // kShareDelete in the holder's share alone. Even a holder that refuses readers and writers lets
  // the file go when it shares deletion.
  const unsigned R = kAccessRead, RW = kAccessRead | kAccessWrite;
  const unsigned SRW = kShareRead | kShareWrite, ALL = kShareRead | kShareWrite | kShareDelete;
  const Case cases[] = {
      {"reader and writer sharing nothing", RW, kShareNone, false},
      {"reader sharing reading", R, kShareRead, false},
      {"reader sharing nothing", R, kShareNone, false},
      {"writer sharing reading and writing", RW, SRW, false},
      {"reader sharing everything", R, ALL, true},
      {"writer sharing everything", RW, ALL, true},
      {"reader and writer sharing deletion only", RW, kShareDelete, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each row, as a row with a successful deletion leaves no file for the next
    // one.
    write_bytes(P("del.txt"), "x");
    FileHandle holder = open_file(PW("del.txt").c_str(), c.access, c.share, Disposition::kOpenExisting);
    ASSERT_NE(holder, nullptr);
    FsError error = FsError::kNone;
    EXPECT_EQ(delete_file(PW("del.txt").c_str(), &error), c.deletable);
    if (!c.deletable) EXPECT_EQ(error, FsError::kSharingViolation);
    close_file(holder);
    // Looked up after the close for both outcomes: a refused deletion must not take effect later,
    // when the holder goes away, and an accepted one must be complete by then.
    EXPECT_EQ(exists("del.txt"), !c.deletable);
    // Nothing of the attempt stays behind: the file opens alone again.
    if (!c.deletable) {
      FileHandle alone = open_file(PW("del.txt").c_str(), RW, kShareNone, Disposition::kOpenExisting);
      // A refused deletion may have had to open or lock the file itself. The exclusive open would
      // fail if something of that were still in place.
      EXPECT_NE(alone, nullptr);
      close_file(alone);
    }
  }
}

// A conflict with a handle that is open is told at once, not after a wait.
TEST_F(FilesTest, PlatformConflictsAreRefusedWithoutWaiting) {
  // In each row the second pair conflicts with the held one, in one direction or in both. In the
  // row {RW, SRW, R, kShareRead}, for instance, the held handle allows the reader but the reader
  // does not allow the held writer.
  struct Case {
    unsigned held_access, held_share, access, share;
  };
  const unsigned R = kAccessRead, RW = kAccessRead | kAccessWrite, SRW = kShareRead | kShareWrite;
  const Case cases[] = {
      {RW, kShareNone, RW, kShareNone}, {RW, kShareNone, R, SRW},  {RW, kShareNone, RW, SRW},
      {R, kShareRead, RW, kShareNone},  {R, kShareRead, RW, SRW},  {RW, SRW, RW, kShareNone},
      {RW, SRW, R, kShareRead},         {R, kShareNone, R, kShareRead},
  };
  write_bytes(P("c.txt"), "x");
  const auto start = std::chrono::steady_clock::now();
  int refused = 0;
  for (int round = 0; round < 5; ++round) {
    for (const Case& c : cases) {
      FileHandle held = open_file(PW("c.txt").c_str(), c.held_access, c.held_share, Disposition::kOpenExisting);
      ASSERT_NE(held, nullptr);
      FsError error = FsError::kNone;
      FileHandle second = open_file(PW("c.txt").c_str(), c.access, c.share, Disposition::kOpenExisting, &error);
      EXPECT_EQ(second, nullptr);
      // Counts refusals that carry the right code, so one comparison at the end covers the five
      // rounds: 8 rows times 5 make 40.
      if (second == nullptr && error == FsError::kSharingViolation) ++refused;
      close_file(second);
      close_file(held);
    }
  }
  EXPECT_EQ(refused, 5 * static_cast<int>(sizeof cases / sizeof cases[0]));
  // The limit covers the 40 refusals together with their opens and closes. A retry pause of 50 ms
  // before each refusal would add up to 2000 ms and fail, while immediate refusals leave ample
  // room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// Opens that agree never refuse each other, however closely they meet.
TEST_F(FilesTest, PlatformCompatibleOpensNeverRefuseEachOtherUnderContention) {
  // The three kinds ask for reading and writing at most and share at least both, so whichever pair
  // meets, neither has a reason to refuse. A null handle can then come only from a check that took
  // another open's passing state for a conflict.
  struct Kind {
    unsigned access, share;
  };
  const unsigned SRW = kShareRead | kShareWrite;
  const Kind kinds[] = {{kAccessRead | kAccessWrite, SRW}, {kAccessRead, SRW}, {kAccessRead, SRW | kShareDelete}};
  write_bytes(P("m.txt"), "x");
  std::atomic<int> refused{0};
  auto opener = [&](int id) {
    for (int i = 0; i < 1000; ++i) {
      // The index is shifted by the thread's id, so threads running in step ask for different
      // kinds and the mixed pairs meet often. Four threads make 4000 opens in all.
      const Kind& k = kinds[(id + i) % 3];
      FileHandle f = open_file(PW("m.txt").c_str(), k.access, k.share, Disposition::kOpenExisting);
      if (f == nullptr) ++refused;
      close_file(f);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(opener, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
}

TEST_F(FilesTest, PlatformReadWriteSeekTruncate) {
  FsError error = FsError::kNone;
  // Two failures that callers must be able to tell apart: here the folder of the path is absent,
  // which gives kPathNotFound; two lines on the folder exists but the file does not, which gives
  // kNotFound.
  EXPECT_EQ(open_file(PW("none\\x.txt").c_str(), kAccessRead, kShareRead, Disposition::kOpenExisting, &error), nullptr);
  EXPECT_EQ(error, FsError::kPathNotFound);
  EXPECT_EQ(open_file(PW("x.txt").c_str(), kAccessRead, kShareRead, Disposition::kOpenExisting, &error), nullptr);
  EXPECT_EQ(error, FsError::kNotFound);
  FileHandle f = open_file(PW("x.txt").c_str(), kAccessRead | kAccessWrite, kShareNone, Disposition::kCreateNew);
  ASSERT_NE(f, nullptr);
  size_t done = 0;
  EXPECT_TRUE(write_file(f, "hello world", 11, &done));
  EXPECT_EQ(done, 11u);
  int64_t at = -1;
  // The position matters beyond this check: truncate_file cuts at the current offset, so the seek
  // to 5 is what turns "hello world" into "hello" and the size into 5.
  EXPECT_TRUE(seek_file(f, 5, Whence::kBegin, &at));
  EXPECT_EQ(at, 5);
  EXPECT_TRUE(truncate_file(f));
  uint64_t size = 0;
  EXPECT_TRUE(file_size(f, &size));
  EXPECT_EQ(size, 5u);
  char back[8] = {};
  // After the cut the position stands at the end of the file, so reading needs this seek. The
  // request is for 8 bytes and 5 exist: a short read counts as a success and done tells the real
  // amount.
  EXPECT_TRUE(seek_file(f, 0, Whence::kBegin));
  EXPECT_TRUE(read_file(f, back, sizeof back, &done));
  EXPECT_EQ(std::string(back, done), "hello");
  EXPECT_TRUE(read_file(f, back, sizeof back, &done));  // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(flush_file(f));
  close_file(f);
  // Create-new must refuse a file that is there, as opposed to create-always, which empties it.
  EXPECT_EQ(open_file(PW("x.txt").c_str(), kAccessRead, kShareRead, Disposition::kCreateNew, &error), nullptr);
  EXPECT_EQ(error, FsError::kExists);
  // A folder exists under this name, but it does not open as a file.
  EXPECT_EQ(open_file(W(dir_).c_str(), kAccessRead, kShareRead, Disposition::kOpenExisting), nullptr);
  EXPECT_FALSE(create_directory(W(dir_).c_str(), &error));
  EXPECT_EQ(error, FsError::kExists);
}

// Each marked write gets a strictly later last-write time, so that a waiter
// comparing last-write times sees every write even on a coarse file-system clock.
TEST_F(FilesTest, PlatformMarkWrittenMovesTheLastWriteTimeEveryTime) {
  FileHandle f = open_file(PW("m.txt").c_str(), kAccessRead | kAccessWrite, kShareRead | kShareWrite,
                           Disposition::kCreateAlways);
  ASSERT_NE(f, nullptr);
  uint64_t before = 0;
  // The creation and access times are passed as null; the last-write time is the one that is
  // compared.
  ASSERT_TRUE(file_times(f, nullptr, nullptr, &before));
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(seek_file(f, 0, Whence::kBegin));
    ASSERT_TRUE(truncate_file(f));
    ASSERT_TRUE(write_file(f, "v", 1, nullptr));
    // The mark comes after the write, so the new stamp covers the content just written. Seek, cut
    // and write alone could leave the time unchanged when two rounds fall into one tick of the
    // file-system clock.
    ASSERT_TRUE(mark_written(f));
    uint64_t now = 0;
    ASSERT_TRUE(file_times(f, nullptr, nullptr, &now));
    // Compared with the previous round, not with the start, so one repeated or backward stamp
    // among the 200 is enough to fail.
    ASSERT_GT(now, before) << "write " << i;
    before = now;
  }
  close_file(f);
}

// ---- QZ_CheckFile ----------------------------------------------------------

TEST_F(FilesTest, CheckFileMatchesNamesAndPatternsAsWindows) {
  // The names are picked so that a pattern has one possible match or none: one name without a dot,
  // one with two dots, and a folder. "r*." can succeed through "readme" alone, and "a*." has to
  // fail because the one name that starts with 'a' has a dot.
  fs::create_directory(slashed(P("plain")));
  fs::create_directory(slashed(P("plain\\sub")));
  for (const char* name : {"readme", "a.txt", "b.log", "x.y.z", "file.txt"}) write_bytes(P(std::string("plain\\") + name), "");
  struct Case {
    const char* pattern;
    int expected;
    bool wine_differs;  // Wine's matching is not Windows' here
  };
  const Case cases[] = {
      {"a.txt", 1, false},
      {"sub", 1, false},          // a folder counts
      {"missing", 0, false},
      {"*.log", 1, false},
      {"*.LOG", 1, false},        // case-blind
      {"B.*", 1, false},
      {"*.doc", 0, false},
      {"a.tx?", 1, false},
      {"a.t?", 0, false},         // '?' never skips a character that is there
      {"??eadme", 0, false},
      {"r*me", 1, false},
      {"x.*.z", 1, false},
      {"readme.", 1, false},      // a trailing dot of a plain name is ignored
      {"a.txt.", 1, false},
      {"r*.", 1, false},          // "*." matches names without a dot
      {"a*.", 0, true},
      {"re*.*", 1, false},        // ".*" also matches names without a dot
      {"file?.txt", 1, true},     // '?' matches nothing before a dot
      {"readme?", 1, true},       // ... and at the end
      {"readme??", 1, true},
      {"*", 1, false},
  };
  const bool wine = under_wine();
  for (const Case& c : cases) {
    // Skips the single row with a printed note. GTEST_SKIP would leave the whole test and drop the
    // rows on which Wine and Windows agree.
    if (wine && c.wine_differs) {
      std::printf("[  SKIPPED ] under Wine: pattern %s\n", c.pattern);
      continue;
    }
    SCOPED_TRACE(c.pattern);
    const std::string path = P(std::string("plain\\") + c.pattern);
    // The narrow and the wide function get the same pattern and must give the same answer.
    EXPECT_EQ(QZ_CheckFileA(path.c_str()), c.expected);
    EXPECT_EQ(QZ_CheckFileW(W(path).c_str()), c.expected);
  }
}

TEST_F(FilesTest, CheckFileOnFoldersMissingPathsAndBadInput) {
  write_bytes(P("f.txt"), "");
  EXPECT_EQ(QZ_CheckFileW(W(dir_).c_str()), 1);
  EXPECT_EQ(QZ_CheckFileA((".\\" + P("f.txt")).c_str()), 1);  // relative with a dot
  // A wildcard in a folder that does not exist is an ordinary "no", just like the plain name on
  // the next line.
  EXPECT_EQ(QZ_CheckFileA(P("nofolder\\*").c_str()), 0);
  EXPECT_EQ(QZ_CheckFileA(P("nofolder\\f.txt").c_str()), 0);
  EXPECT_EQ(QZ_CheckFileA(""), 0);
  EXPECT_EQ(QZ_CheckFileW(WIDE("")), 0);
  EXPECT_EQ(QZ_CheckFileA(nullptr), 0);
  EXPECT_EQ(QZ_CheckFileA((dir_ + "\\").c_str()), 0);  // a trailing backslash names no entry
  // The name of 300 characters is longer than the 255 that common file systems allow for one
  // entry, and the path exceeds 260 as well. The answer is 0, the same as for a file that is
  // absent.
  const std::string long_path = P(std::string(300, 'n'));
  EXPECT_EQ(QZ_CheckFileA(long_path.c_str()), 0);
}

// ---- QZ_CheckDirectory -----------------------------------------------------

TEST_F(FilesTest, CheckDirectoryTellsFoldersAndKeepsTheCurrentDirectory) {
  write_bytes(P("f.txt"), "");
  fs::create_directory(slashed(P("sub")));
  // A folder can be tested by trying to change into it, and that would show here. The comparison
  // follows each pair of calls, because a moved current directory would make the relative paths of
  // the later rows resolve elsewhere.
  const fs::path before = fs::current_path();
  struct Case {
    std::string path;
    int expected;
  };
  const Case cases[] = {
      {dir_, 1},
      {P("sub"), 1},
      {P("sub\\"), 1},
      {P("sub/"), 1},
      {P("f.txt"), 0},
      {P("missing"), 0},
      {"", 0},
      {P(std::string(300, 's')), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(QZ_CheckDirectoryA(c.path.c_str()), c.expected);
    EXPECT_EQ(QZ_CheckDirectoryW(W(c.path).c_str()), c.expected);
    EXPECT_EQ(fs::current_path(), before);
  }
  EXPECT_EQ(QZ_CheckDirectoryW(nullptr), 0);
}

// ---- QZ_CreateDirectory ----------------------------------------------------

TEST_F(FilesTest, CreateDirectoryMakesEveryMissingLevel) {
  // The rows build on each other and must keep their order: the second repeats the first and gets
  // 0 because the folders are there, and the row "a" relies on them too.
  struct Case {
    const char* path;      // below the test folder
    int expected;
    const char* must_exist;  // a folder the call leaves behind, or null
  };
  const Case cases[] = {
      {"a\\b\\c", 1, "a/b/c"},
      {"a\\b\\c", 0, "a/b/c"},      // again: it exists already
      {"t\\u\\", 1, "t/u"},          // one trailing backslash goes
      {"s1/s2/s3", 1, "s1/s2/s3"},   // the slash separates too
      {"m\\n/o", 1, "m/n/o"},
      {"a", 0, "a"},
      {"q\\c:\\d", 0, "q"},          // never cut right after a colon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(QZ_CreateDirectoryA(P(c.path).c_str()), c.expected);
    // Checked for failed calls as well, since levels made before the failure stay. For "q\c:\d"
    // the level q is made, the cut after the colon is skipped, and the last create then has no
    // parent folder, so the result is 0 with q left behind.
    if (c.must_exist) EXPECT_TRUE(fs::is_directory(slashed(P(c.must_exist))));
  }
  EXPECT_EQ(QZ_CreateDirectoryW(PW("w1\\w2").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(slashed(P("w1/w2"))));
  // An absolute path: on Windows it starts at a drive root, whose backslash
  // after the colon is never the end of a level.
  const std::string absolute = fs::absolute(dir_).string() + "\\abs\\b\\c";
  // The narrow call makes the levels, and the wide call that follows gets 0 for the same path,
  // which shows that both widths reach the same folder.
  EXPECT_EQ(QZ_CreateDirectoryA(absolute.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(slashed(P("abs/b/c"))));
  EXPECT_EQ(QZ_CreateDirectoryW(W(absolute).c_str()), 0);
  EXPECT_EQ(QZ_CheckDirectoryA(absolute.c_str()), 1);
  EXPECT_EQ(QZ_CreateDirectoryA(""), 0);
  EXPECT_EQ(QZ_CreateDirectoryW(WIDE("")), 0);
  EXPECT_EQ(QZ_CreateDirectoryA(nullptr), 0);
  // A file in the way.
  write_bytes(P("file"), "");
  // "file" is a regular file, so it cannot serve as a level and nothing can be made below it.
  EXPECT_EQ(QZ_CreateDirectoryA(P("file\\x").c_str()), 0);
}

TEST_F(FilesTest, CreateDirectoryRefusesPathsOf260CharactersWhole) {
  // Refused before any level is made (the system's own limit on the full path
  // is lower still on Windows, so only the refusal is the library's).
  const std::string level = P("long\\");
  // Fills the path to exactly 260 characters, whatever the length of the folder name. With its
  // terminating NUL it would take 261 and so no longer fit a buffer of MAX_PATH characters.
  const std::string too_long = level + std::string(260 - level.size(), 'y');
  EXPECT_EQ(QZ_CreateDirectoryA(too_long.c_str()), 0);
  // The level "long" is short enough to be made, so its absence proves that the length is checked
  // before the work starts. The last call uses the same level with a shorter end and succeeds, so
  // the name itself was not the obstacle.
  EXPECT_FALSE(exists("long"));
  EXPECT_EQ(QZ_CreateDirectoryW(W(too_long).c_str()), 0);
  EXPECT_FALSE(exists("long"));
  EXPECT_EQ(QZ_CreateDirectoryA((level + std::string(100, 'x')).c_str()), 1);
}

TEST_F(FilesTest, CreateDirectoryNeverCutsInsideADoubleByteCharacter) {
  // 表 is 0x95 0x5C in Shift-JIS: its second byte is the backslash.
  const std::string path = P("\x95\x5C\\\x95\x5C\x8E\x9A");  // 表\表字
  // The path after the folder is 95 5C 5C 95 5C 8E 9A, and the middle 5C is its one real
  // separator. A scan by bytes would cut after the first 95; the wide checks that follow find the
  // intended folders under their Unicode names.
  EXPECT_EQ(QZ_CreateDirectoryA(path.c_str()), 1);
  EXPECT_EQ(QZ_CheckDirectoryW(PW("表\\表字").c_str()), 1);
  // A lead byte without its second byte converts to U+30FB, the name looked for here. A folder of
  // that name would be the remains of a cut inside the character.
  EXPECT_EQ(QZ_CheckFileW(PW("\xE3\x83\xBB").c_str()), 0);  // no level cut after the lead byte
  EXPECT_EQ(QZ_CheckDirectoryA(path.c_str()), 1);
  EXPECT_EQ(QZ_CreateDirectoryW(PW("表2\\表字\\").c_str()), 1);
  // The literal is split before the 2 because a hex escape takes in the hex digits that follow it:
  // "\x5C2" would be one escape, not two characters.
  EXPECT_EQ(QZ_CheckDirectoryA(P("\x95\x5C" "2\\\x95\x5C\x8E\x9A").c_str()), 1);
}

// ---- QZ_GetFileSize, QZ_GetFileTime ------------------------------------------

TEST_F(FilesTest, GetFileSizeGivesLowPartAndFullSize) {
  write_bytes(P("three"), "abc");
  LARGE_INTEGER size;
  // Starting from -1 sets the bits of both halves, so the value 3 shows that the high half is
  // written too and not just the low one.
  size.QuadPart = -1;
  EXPECT_EQ(QZ_GetFileSizeA(P("three").c_str(), &size), 3u);
  EXPECT_EQ(size.QuadPart, 3);
  EXPECT_EQ(QZ_GetFileSizeW(PW("three").c_str(), nullptr), 3u);
  write_bytes(P("empty"), "");
  // An empty file gives 0 in both places, which keeps it apart from a failure, reported as
  // 0xFFFFFFFF.
  EXPECT_EQ(QZ_GetFileSizeW(PW("empty").c_str(), &size), 0u);
  EXPECT_EQ(size.QuadPart, 0);
}

TEST_F(FilesTest, GetFileSizeAbove4GiBWithASparseFile) {
  // 5000000000 minus 4294967296 is 705032704, so the returned low part differs from the full size
  // and the high half has to be 1. A single byte written at offset 4999999999 reaches this size,
  // and a sparse file needs little disk space for it.
  const uint64_t big = 5000000000ull;
  FileHandle f = open_file(PW("sparse").c_str(), kAccessWrite, kShareNone, Disposition::kCreateAlways);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(seek_file(f, static_cast<int64_t>(big - 1), Whence::kBegin));
  ASSERT_TRUE(write_file(f, "z", 1, nullptr));
  close_file(f);
  LARGE_INTEGER size;
  size.QuadPart = 0;
  EXPECT_EQ(QZ_GetFileSizeW(PW("sparse").c_str(), &size), 705032704u);
  EXPECT_EQ(static_cast<uint64_t>(size.QuadPart), big);
  EXPECT_EQ(QZ_GetFileSizeA(P("sparse").c_str(), nullptr), 705032704u);
  EXPECT_TRUE(delete_file(PW("sparse").c_str()));
}

TEST_F(FilesTest, SizeAndTimeFailOnFoldersMissingAndHeldFiles) {
  fs::create_directory(slashed(P("folder")));
  write_bytes(P("held.txt"), "x\r\n");
  QZ_TEXTFILE* reader = QZ_TextFileOpenA(P("held.txt").c_str(), "r", 0);
  // An open text reader is enough to make the size and time calls fail for this file: they need it
  // for themselves, and the reader does not allow that. The reader has to stay open during the
  // whole loop.
  ASSERT_NE(reader, nullptr);
  const std::string paths[] = {P("folder"), P("missing"), P("held.txt"), "", P(std::string(270, 'l'))};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    LARGE_INTEGER size;
    // The value 77 and the 0x5A bytes are marks. They must still be there after the failed calls,
    // as a caller may keep a default in these variables.
    size.QuadPart = 77;
    FILETIME times[3];
    std::memset(times, 0x5A, sizeof times);
    EXPECT_EQ(QZ_GetFileSizeA(path.c_str(), &size), 0xFFFFFFFFu);
    EXPECT_EQ(QZ_GetFileSizeW(W(path).c_str(), &size), 0xFFFFFFFFu);
    EXPECT_EQ(QZ_GetFileSizeW(W(path).c_str(), nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(size.QuadPart, 77);
    EXPECT_EQ(QZ_GetFileTimeA(path.c_str(), &times[0], &times[1], &times[2]), 0);
    EXPECT_EQ(QZ_GetFileTimeW(W(path).c_str(), &times[0], &times[1], &times[2]), 0);
    EXPECT_EQ(times[2].dwLowDateTime, 0x5A5A5A5Au);
  }
  QZ_TextFileClose(reader);
  // The same path works once the reader is closed, so the failures in the loop came from the open
  // stream. The size is 3 because the CR and the LF count as file bytes.
  EXPECT_EQ(QZ_GetFileSizeA(P("held.txt").c_str(), nullptr), 3u);
  // While a size is taken, nothing else can hold the file: a second open of a
  // held file fails the same way from a text writer.
  QZ_TEXTFILE* writer = QZ_TextFileOpenA(P("held.txt").c_str(), "a", 0);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(QZ_GetFileSizeA(P("held.txt").c_str(), nullptr), 0xFFFFFFFFu);
  QZ_TextFileClose(writer);
}

// Joins the two halves into one number that can be compared. The high half is widened before the
// shift, because shifting a 32-bit value by 32 is undefined.
uint64_t ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

TEST_F(FilesTest, GetFileTimeFillsTheRecordsAsked) {
  write_bytes(P("t.txt"), "x");
  FILETIME creation, access, write;
  ASSERT_EQ(QZ_GetFileTimeW(PW("t.txt").c_str(), &creation, &access, &write), 1);
  // 2020-01-01 to 2200-01-01 in 100-ns units since 1601.
  EXPECT_GT(ticks(write), 132223104000000000ull);
  EXPECT_LT(ticks(write), 189027648000000000ull);
  // Creation may lie up to 20000000 units of 100 ns, which is two seconds, after the last write,
  // which makes room for file systems that keep the two times with different precision.
  EXPECT_LE(ticks(creation), ticks(write) + 20000000ull);
  EXPECT_GT(ticks(access), 132223104000000000ull);
  FILETIME only;
  FILETIME untouched[2];
  std::memset(untouched, 0x5A, sizeof untouched);
  // The record asked for alone must equal the one from the full request; null pointers leave out
  // the others. With three nulls the call still succeeds, as the next one shows.
  EXPECT_EQ(QZ_GetFileTimeA(P("t.txt").c_str(), nullptr, nullptr, &only), 1);
  EXPECT_EQ(ticks(only), ticks(write));
  EXPECT_EQ(QZ_GetFileTimeA(P("t.txt").c_str(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(untouched[0].dwLowDateTime, 0x5A5A5A5Au);
}

// ---- Text files: the bytes on disk -------------------------------------------

// Opens with the width of the texts written.
QZ_TEXTFILE* open_narrow_or_wide(bool wide, const std::string& path, const char* mode, DWORD encoding) {
  return wide ? QZ_TextFileOpenW(W(path).c_str(), W(mode).c_str(), encoding)
              : QZ_TextFileOpenA(path.c_str(), mode, encoding);
}

TEST_F(FilesTest, TextFileWritesTheWindowsFormat) {
  // A row gives the texts to put and the exact file they must produce. Lines hold no line end of
  // their own; Puts adds it, so an empty line still yields CR LF.
  struct Case {
    const char* name;
    bool wide;            // PutsW (texts given as UTF-8) or PutsA (Shift-JIS)
    DWORD encoding;
    std::vector<std::string> lines;
    std::string bytes;
  };
  // The literals are split after the mark because "\xFEa" would be read as one hex escape, and
  // they go through B because UTF-16 text is full of NULs. In the row "line feed inside" the LF
  // within the text becomes CR LF just like the end of the line, while a CR on its own stays as it
  // is.
  const Case cases[] = {
      {"W on UTF-16", true, 1, {"ab"}, B("\xFF\xFE" "a\0b\0\r\0\n\0")},
      {"W on Shift-JIS", true, 0, {"ab"}, "ab\r\n"},
      {"A on Shift-JIS", false, 0, {"ab"}, "ab\r\n"},
      {"A on UTF-16", false, 1, {"ab"}, B("\xFF\xFE" "a\0b\0\r\0\n\0")},
      {"A Japanese on UTF-16", false, 1, {"\x93\xFA\x96\x7B"}, B("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0")},
      {"W Japanese on Shift-JIS", true, 0, {"日本"}, "\x93\xFA\x96\x7B\r\n"},
      {"W mixed on Shift-JIS", true, 0, {"a日b"}, "a\x93\xFA" "b\r\n"},
      {"W Japanese on UTF-16", true, 1, {"日本"}, B("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0")},
      {"A empty line on Shift-JIS", false, 0, {""}, "\r\n"},
      {"W empty line on UTF-16", true, 1, {""}, B("\xFF\xFE\r\0\n\0")},
      {"A empty line on UTF-16", false, 1, {""}, B("\xFF\xFE\r\0\n\0")},
      {"W empty line on Shift-JIS", true, 0, {""}, "\r\n"},
      {"nothing written on UTF-16", true, 1, {}, B("\xFF\xFE")},
      {"nothing written on Shift-JIS", false, 0, {}, ""},
      {"line feed inside", false, 0, {"a\nb"}, "a\r\nb\r\n"},
      {"carriage return inside", false, 0, {"a\rb"}, "a\rb\r\n"},
      {"line feed inside UTF-16", true, 1, {"a\nb"}, B("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0")},
      {"two lines", false, 0, {"x", "y"}, "x\r\ny\r\n"},
      {"surrogate pair on UTF-16", true, 1, {"\xF0\x9F\x98\x80"}, B("\xFF\xFE\x3D\xD8\x00\xDE\r\0\n\0")},
      {"unit without Shift-JIS form", true, 0, {"\xE2\x82\xAC"}, "?\r\n"},
      {"W with a 0x5C second byte on Shift-JIS", true, 0, {"表"}, "\x95\x5C\r\n"},
      {"A half-width kana on UTF-16", false, 1, {"\xB1"}, B("\xFF\xFE\x71\xFF\r\0\n\0")},
      {"A lone lead byte on UTF-16", false, 1, {"a\x81"}, B("\xFF\xFE" "a\0\xFB\x30\r\0\n\0")},
      {"A line feed inside on UTF-16", false, 1, {"a\nb"}, B("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0")},
      {"W two lines on UTF-16", true, 1, {"x", "y"}, B("\xFF\xFE" "x\0\r\0\n\0y\0\r\0\n\0")},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P("w" + std::to_string(index++) + ".txt");
    QZ_TEXTFILE* file = open_narrow_or_wide(c.wide, path, "w", c.encoding);
    ASSERT_NE(file, nullptr);
    // The record keeps the encoding that was asked for.
    EXPECT_EQ(file->encoding, c.encoding);
    for (const std::string& line : c.lines) {
      EXPECT_EQ(c.wide ? QZ_TextFilePutsW(file, W(line).c_str()) : QZ_TextFilePutsA(file, line.c_str()), 1);
    }
    // The comparison has to wait for this close. With no lines put, an encoding of 1 still leaves
    // FF FE, so the mark comes from the open and not from the first write.
    QZ_TextFileClose(file);
    EXPECT_EQ(hex_bytes(read_bytes(path)), hex_bytes(c.bytes));
  }
}

// Lines of every width and encoding around 511 units, where a line stops being
// copied with its line end and is written in two pieces: the same bytes either
// way. A stream opened for reading afterwards sees only its own file.
TEST_F(FilesTest, TextFileWritesLinesOfAnyLengthWhole) {
  struct Case {
    bool wide;
    DWORD encoding;
  };
  const Case cases[] = {{false, 0}, {true, 1}, {true, 0}, {false, 1}};
  // The lengths sit on both sides of 511 and of 4096, and the last is far beyond both. They count
  // the text without its line end.
  const size_t lengths[] = {0, 1, 509, 510, 511, 512, 513, 4095, 4096, 70000};
  int index = 0;
  for (const Case& c : cases) {
    for (size_t length : lengths) {
      SCOPED_TRACE(std::to_string(c.encoding) + (c.wide ? " W " : " A ") + std::to_string(length));
      const std::string path = P("len" + std::to_string(index++) + ".txt");
      std::string line(length, 'x');
      // A line feed in the middle grows to two characters on disk, so the output is longer than
      // the input. A length of 509 gives 508 letters and two line ends: 512 bytes in Shift-JIS,
      // and 1026 in UTF-16 with the mark.
      if (length > 2) line[length / 2] = '\n';
      QZ_TEXTFILE* file = open_narrow_or_wide(c.wide, path, "w", c.encoding);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(c.wide ? QZ_TextFilePutsW(file, W(line).c_str()) : QZ_TextFilePutsA(file, line.c_str()), 1);
      QZ_TextFileClose(file);
      std::string expected = c.encoding == 1 ? B("\xFF\xFE") : "";
      // Builds the expected file from the text plus its line end by a plain rule per character,
      // independent of how the library splits its writes.
      for (char ch : line + "\n") {
        if (ch == '\n') expected += c.encoding == 1 ? B("\r\0\n\0") : "\r\n";
        else expected += c.encoding == 1 ? std::string{ch, '\0'} : std::string(1, ch);
      }
      ASSERT_EQ(hex_bytes(read_bytes(path)), hex_bytes(expected));
    }
  }
  // Uses a short file after the long ones, so that leftovers of earlier streams would show up in
  // the line or keep the second read from finding the end.
  write_bytes(P("short.txt"), "ab\r\n");
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("short.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(QZ_TextFileGetsA(file, buffer, 16), 1);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(QZ_TextFileGetsA(file, buffer, 16), 0);
  EXPECT_EQ(QZ_TextFileEof(file), 1);
  QZ_TextFileClose(file);
}

TEST_F(FilesTest, TextFileAppendKeepsTheFilesEncoding) {
  // A row with exists false starts without a file, which differs from an existing empty one. Rows
  // with put false show what the open does by itself, before a text is written.
  struct Case {
    const char* name;
    const char* mode;
    bool wide;
    DWORD encoding;
    bool exists;
    std::string before;
    std::string line;  // UTF-8 for wide, Shift-JIS for narrow
    std::string after;
    bool put = true;   // false: opened and closed, nothing written
  };
  // The content already in the file decides how the text is written: after EF BB BF an encoding of
  // 1 produces UTF-8, so U+65E5 becomes E6 97 A5 rather than E5 65. A mark is added to an absent
  // or empty file, but not to one with content, since it would then stand in the middle of the
  // text.
  const Case cases[] = {
      {"UTF-16 to an absent file", "a", true, 1, false, "", "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"UTF-16 to an empty file", "a", true, 1, true, "", "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"UTF-16 after FF FE", "a", true, 1, true, B("\xFF\xFE" "a\0"), "x", B("\xFF\xFE" "a\0x\0\r\0\n\0")},
      {"UTF-8 after EF BB BF", "a", true, 1, true, "\xEF\xBB\xBF" "a", "\xC3\xA9\xE6\x97\xA5", "\xEF\xBB\xBF" "a\xC3\xA9\xE6\x97\xA5\r\n"},
      {"UTF-8 pair after EF BB BF", "a", true, 1, true, "\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n"},
      {"Shift-JIS", "a", false, 0, true, "abc", "\x93\xFA", "abc\x93\xFA\r\n"},
      {"Shift-JIS to an absent file", "a", false, 0, false, "", "x", "x\r\n"},
      {"a+ drops a final Ctrl-Z", "a+", false, 0, true, "ab\x1A", "x", "abx\r\n"},
      {"a keeps a final Ctrl-Z", "a", false, 0, true, "ab\x1A", "x", "ab\x1Ax\r\n"},
      {"w replaces", "w", false, 0, true, "old\r\n", "x", "x\r\n"},
      {"w replaces with UTF-16", "w", true, 1, true, "old\r\n", "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"A on UTF-16 to an absent file", "a", false, 1, false, "", "\x93\xFA", B("\xFF\xFE\xE5\x65\r\0\n\0")},
      {"A on UTF-16 after FF FE", "a", false, 1, true, B("\xFF\xFE" "a\0"), "x", B("\xFF\xFE" "a\0x\0\r\0\n\0")},
      {"A on UTF-8 after EF BB BF", "a", false, 1, true, "\xEF\xBB\xBF" "a", "\x93\xFA", "\xEF\xBB\xBF" "a\xE6\x97\xA5\r\n"},
      {"W on Shift-JIS", "a", true, 0, true, "abc\r\n", "日本", "abc\r\n\x93\xFA\x96\x7B\r\n"},
      {"UTF-16 after a lone FF FE", "a", true, 1, true, B("\xFF\xFE"), "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"UTF-16 to a file without a mark gets none", "a", true, 1, true, B("a\0"), "x", B("a\0x\0\r\0\n\0")},
      {"a+ UTF-16 to an empty file", "a+", true, 1, true, "", "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"w+ UTF-16", "w+", true, 1, true, "old", "x", B("\xFF\xFE" "x\0\r\0\n\0")},
      {"the open alone marks an absent UTF-16 file", "a", true, 1, false, "", "", B("\xFF\xFE"), false},
      {"the open alone marks an empty UTF-16 file", "a", false, 1, true, "", "", B("\xFF\xFE"), false},
      {"the open alone leaves a marked file", "a", true, 1, true, B("\xFF\xFE" "a\0"), "", B("\xFF\xFE" "a\0"), false},
      {"the open alone leaves a file without a mark", "a", true, 1, true, B("a\0"), "", B("a\0"), false},
      {"the open alone creates an empty Shift-JIS file", "a", false, 0, false, "", "", "", false},
      {"r+ marks an empty UTF-16 file, as it may write", "r+", true, 1, true, "", "", B("\xFF\xFE"), false},
      {"r+ leaves a non-empty file", "r+", true, 1, true, B("\xFF\xFE" "a\0"), "", B("\xFF\xFE" "a\0"), false},
      {"neutral mode letters change nothing", "aNcS", false, 0, true, "abc", "x", "abcx\r\n"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P("a" + std::to_string(index++) + ".txt");
    if (c.exists) write_bytes(path, c.before);
    QZ_TEXTFILE* file = open_narrow_or_wide(c.wide, path, c.mode, c.encoding);
    ASSERT_NE(file, nullptr);
    if (c.put) {
      EXPECT_EQ(c.wide ? QZ_TextFilePutsW(file, W(c.line).c_str()) : QZ_TextFilePutsA(file, c.line.c_str()), 1);
    }
    QZ_TextFileClose(file);
    EXPECT_EQ(hex_bytes(read_bytes(path)), hex_bytes(c.after));
  }
}

// ---- Text files: reading lines -------------------------------------------------

struct Read {
  int result;
  std::string text;  // UTF-8 for wide reads, the bytes for narrow ones
};

// One file and the reads made on it in order, through a single stream. The end of the list matters
// as much as the lines: the closing 0 shows that nothing is delivered twice or left over.
struct ReadCase {
  const char* name;
  std::string bytes;
  DWORD encoding;
  bool wide;
  // Counted in units of the read's width and including the terminating NUL, so a capacity of 4
  // delivers at most three.
  int capacity;
  std::vector<Read> reads;
};

std::string narrow_result(const char* buffer) { return buffer; }
// Brings wide results to UTF-8, so that both widths can be compared and printed as plain bytes.
std::string wide_result(const WCHAR* buffer) { return qztest::utf8(buffer); }

// Every read starts on a buffer that holds this mark (cut to fit), so that a
// read that leaves the buffer alone shows.
const char kUntouched[] = "<untouched>";

TEST_F(FilesTest, TextFileReadsLinesAtAndPastTheCapacity) {
  // When a line fills the buffer exactly, its end is still unread: with capacity 4, "abc" comes
  // first, then an empty text with 1 for the line end, then "d". Whole characters come before a
  // full buffer: with capacity 3, the letter 'a' is returned alone because the two bytes of the
  // next character would need a fourth place for the NUL.
  const ReadCase cases[] = {
      {"two lines, Shift-JIS", "x\r\ny\r\n", 0, false, 16, {{1, "x"}, {1, "y"}, {0, ""}, {0, ""}}},
      {"two lines, UTF-16", B("\xFF\xFE" "x\0\r\0\n\0y\0\r\0\n\0"), 1, true, 16, {{1, "x"}, {1, "y"}, {0, ""}}},
      {"empty line", "\r\nz\r\n", 0, false, 16, {{1, ""}, {1, "z"}, {0, ""}}},
      // A last line without a line end is delivered with 1; the next read
      // returns 0 with the empty text.
      {"last line without end, straight", "x\r\ny", 0, false, 16, {{1, "x"}, {1, "y"}, {0, ""}}},
      {"last line without end, UTF-16", B("\xFF\xFE" "x\0"), 1, true, 16, {{1, "x"}, {0, ""}}},
      {"last line without end, W on Shift-JIS", "x\r\n\x93\xFA", 0, true, 16, {{1, "x"}, {1, "日"}, {0, ""}}},
      {"last line without end, A on UTF-16", B("\xFF\xFE" "x\0\r\0\n\0\xE5\x65"), 1, false, 16,
       {{1, "x"}, {1, "\x93\xFA"}, {0, ""}}},
      {"long line in pieces", "abcdefgh\r\n", 0, false, 4, {{1, "abc"}, {1, "def"}, {1, "gh"}, {0, ""}}},
      {"long line in pieces, UTF-16", B("\xFF\xFE" "a\0b\0c\0d\0e\0\r\0\n\0"), 1, true, 3,
       {{1, "ab"}, {1, "cd"}, {1, "e"}, {0, ""}}},
      {"exactly capacity - 1 before the end", "abc\r\nd\r\n", 0, false, 4, {{1, "abc"}, {1, ""}, {1, "d"}, {0, ""}}},
      {"capacity 2", "ab\r\n", 0, false, 2, {{1, "a"}, {1, "b"}, {1, ""}, {0, ""}}},
      {"lone CR kept", "a\rb\r\n", 0, false, 16, {{1, "a\rb"}, {0, ""}}},
      {"final CR kept", "a\r", 0, false, 16, {{1, "a\r"}, {0, ""}}},
      {"CR CR LF", "a\r\r\n", 0, false, 16, {{1, "a\r"}, {0, ""}}},
      {"lone CR kept, UTF-16", B("\xFF\xFE" "a\0\r\0b\0\r\0\n\0"), 1, true, 16, {{1, "a\rb"}, {0, ""}}},
      {"Ctrl-Z ends the file", "a\r\n\x1A" "b\r\n", 0, false, 16, {{1, "a"}, {0, ""}}},
      {"Ctrl-Z inside a line", "ab\x1A" "c\r\n", 0, false, 16, {{1, "ab"}, {0, ""}}},
      {"U+001A ends a UTF-16 file", B("\xFF\xFE" "a\0\r\0\n\0\x1A\0" "b\0"), 1, true, 16, {{1, "a"}, {0, ""}}},
      {"0x1A byte inside a UTF-16 unit", B("\xFF\xFE\x1A\x30\r\0\n\0"), 1, true, 16, {{1, "\xE3\x80\x9A"}, {0, ""}}},
      {"UTF-8 after EF BB BF", "\xEF\xBB\xBF\xC3\xA9\xE6\x97\xA5\r\nb", 1, true, 16, {{1, "\xC3\xA9\xE6\x97\xA5"}, {1, "b"}, {0, ""}}},
      {"UTF-16 without a mark", B("a\0\r\0\n\0"), 1, true, 16, {{1, "a"}, {0, ""}}},
      {"Japanese, Shift-JIS", "\x93\xFA\x96\x7B\r\n", 0, false, 16, {{1, "\x93\xFA\x96\x7B"}, {0, ""}}},
      {"empty file", "", 0, false, 16, {{0, ""}}},
      {"empty UTF-16 file", B("\xFF\xFE"), 1, true, 16, {{0, ""}}},
      // A capacity of 1 holds no character: refused with the empty text, so
      // that no loop of reads runs for ever.
      {"capacity 1 reads nothing", "ab\r\n", 0, false, 1, {{0, ""}, {0, ""}}},
      // Converting reads: 0 leaves the empty text too.
      {"W on Shift-JIS", "\x93\xFA\x96\x7B\r\nx", 0, true, 16, {{1, "日本"}, {1, "x"}, {0, ""}}},
      {"A on UTF-16", B("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0"), 1, false, 16, {{1, "\x93\xFA\x96\x7B"}, {0, ""}}},
      {"A on UTF-16 in pieces", B("\xFF\xFE" "a\0b\0c\0\r\0\n\0"), 1, false, 3, {{1, "ab"}, {1, "c"}, {0, ""}}},
      // A narrow read of a UTF-16 file delivers the longest run of whole
      // characters whose Shift-JIS form fits, and leaves the rest.
      {"A on UTF-16 that needs more bytes than fit", B("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0"), 1, false, 3,
       {{1, "\x93\xFA"}, {1, "\x96\x7B"}, {1, ""}, {0, ""}}},
      {"A on UTF-16, a run of whole characters", B("\xFF\xFE\x68\x88\x68\x88\x68\x88\r\0\n\0"), 1, false, 6,
       {{1, "\x95\x5C\x95\x5C"}, {1, "\x95\x5C"}, {0, ""}}},
      {"A on UTF-16, letters and double-byte characters", B("\xFF\xFE" "a\0\x68\x88" "b\0\r\0\n\0"), 1, false, 3,
       {{1, "a"}, {1, "\x95\x5C"}, {1, "b"}, {0, ""}}},
      {"A on UTF-16, capacity 2 gives a character's bytes in two calls", B("\xFF\xFE\x68\x88" "a\0\r\0\n\0"), 1, false, 2,
       {{1, "\x95"}, {1, "\x5C"}, {1, "a"}, {1, ""}, {0, ""}}},
      {"A on UTF-16, a surrogate pair is two '?'", B("\xFF\xFE\x3D\xD8\x00\xDE\r\0\n\0"), 1, false, 2,
       {{1, "?"}, {1, "?"}, {1, ""}, {0, ""}}},
      {"A on UTF-8 after EF BB BF, characters whole", "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\n", 1, false, 4,
       {{1, "\x93\xFA"}, {1, "\x96\x7B"}, {0, ""}}},
      {"W on Shift-JIS in pieces", "abc\r\n", 0, true, 3, {{1, "ab"}, {1, "c"}, {0, ""}}},
      // A piece never ends inside a double-byte character: its lead byte waits
      // for the next read (only a capacity of 2 cannot hold one).
      {"W on Shift-JIS in pieces, characters whole", "\x93\xFA\x96\x7B\r\n", 0, true, 4,
       {{1, "日"}, {1, "本"}, {0, ""}}},
      {"W on Shift-JIS in pieces after a letter", "a\x93\xFA\x96\x7B\r\n", 0, true, 3,
       {{1, "a"}, {1, "日"}, {1, "本"}, {1, ""}, {0, ""}}},
      {"W on Shift-JIS in pieces, 0x5C second byte", "\x95\x5C\x95\x5C\r\n", 0, true, 4,
       {{1, "表"}, {1, "表"}, {0, ""}}},
      // Two units hold any one character: a capacity of 2 reads it whole.
      {"W on Shift-JIS in pieces of capacity 2", "\x93\xFA" "a\r\n", 0, true, 2,
       {{1, "日"}, {1, "a"}, {1, ""}, {0, ""}}},
      {"W on Shift-JIS, lone lead byte at a line end", "ab\x93\r\n", 0, true, 4,
       {{1, "ab"}, {1, "\xE3\x83\xBB"}, {0, ""}}},
      {"W on Shift-JIS, capacity 2, lone lead byte at a line end", "\x93\r\nb", 0, true, 2,
       {{1, "\xE3\x83\xBB"}, {1, "b"}, {0, ""}}},
      {"A on encoding 2 (a narrow stream read wide)", "ab\r\n", 2, false, 16, {{1, "ab"}, {0, ""}}},
      {"W on Shift-JIS with a 0x5C second byte", "\x95\x5C\r\n", 0, true, 16, {{1, "表"}, {0, ""}}},
      {"W on Shift-JIS, empty line", "\r\nx\r\n", 0, true, 16, {{1, ""}, {1, "x"}, {0, ""}}},
      {"A on UTF-16, empty line", B("\xFF\xFE\r\0\n\0x\0\r\0\n\0"), 1, false, 16, {{1, ""}, {1, "x"}, {0, ""}}},
      {"W on UTF-16, empty line", B("\xFF\xFE\r\0\n\0x\0\r\0\n\0"), 1, true, 16, {{1, ""}, {1, "x"}, {0, ""}}},
      {"capacity 1, W on UTF-16", B("\xFF\xFE" "a\0\r\0\n\0"), 1, true, 1, {{0, ""}, {0, ""}}},
      {"capacity 1, W on Shift-JIS", "ab\r\n", 0, true, 1, {{0, ""}, {0, ""}}},
      {"capacity 1, A on UTF-16", B("\xFF\xFE" "a\0\r\0\n\0"), 1, false, 1, {{0, ""}, {0, ""}}},
      // A narrow piece of a Shift-JIS file never ends on a lead byte (a
      // capacity of 2 gives a character's two bytes in two calls).
      {"A on Shift-JIS in pieces, characters whole", "\x93\xFA\x96\x7B\x8C\xEA\r\n", 0, false, 4,
       {{1, "\x93\xFA"}, {1, "\x96\x7B"}, {1, "\x8C\xEA"}, {0, ""}}},
      {"A on Shift-JIS in pieces after a letter", "a\x93\xFA\x96\x7B\r\n", 0, false, 3,
       {{1, "a"}, {1, "\x93\xFA"}, {1, "\x96\x7B"}, {1, ""}, {0, ""}}},
      {"A on Shift-JIS, 0x5C and lead-valued second bytes", "\x95\x5C\x95\x5C\x89\x81\x95\x5C\r\n", 0, false, 4,
       {{1, "\x95\x5C"}, {1, "\x95\x5C"}, {1, "\x89\x81"}, {1, "\x95\x5C"}, {0, ""}}},
      {"A on Shift-JIS, capacity 2", "\x93\xFA\r\n", 0, false, 2, {{1, "\x93"}, {1, "\xFA"}, {1, ""}, {0, ""}}},
      {"A on Shift-JIS, lead byte at the end of the file", "ab\x93", 0, false, 4, {{1, "ab"}, {1, "\x93"}, {0, ""}}},
  };
  int index = 0;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P("r" + std::to_string(index++) + ".txt");
    write_bytes(path, c.bytes);
    // The index was already raised, so the first row opens narrow and the next one wide, in turn.
    // The width of the open is thus unrelated to the width of the reads, which must not depend on
    // it.
    QZ_TEXTFILE* file = index % 2 ? QZ_TextFileOpenA(path.c_str(), "r", c.encoding)
                                  : QZ_TextFileOpenW(W(path).c_str(), WIDE("r"), c.encoding);
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i));
      // The mark takes 12 bytes with its NUL, so a capacity of 16 gets it whole. Smaller buffers
      // get '#' signs instead: three for a capacity of 4, and none for a capacity of 1, where just
      // the NUL fits.
      const Read& expected = c.reads[i];
      // The mark that fits the buffer.
      const std::string untouched = c.capacity > static_cast<int>(sizeof kUntouched)
                                        ? std::string(kUntouched)
                                        : std::string(static_cast<size_t>(c.capacity - 1), '#');
      const std::string expected_text = expected.text == kUntouched ? untouched : expected.text;
      std::string text;
      int result;
      bool intact;
      if (c.wide) {
        // The buffer has exactly the capacity that is passed to the read, with no spare room. Text
        // and state are copied out before the block ends, as the buffer goes away with it.
        qztest::GuardedBuffer<WCHAR> buffer(c.capacity);
        const wstring mark = W(untouched);
        std::memcpy(buffer.get(), mark.c_str(), (mark.size() + 1) * sizeof(WCHAR));
        result = QZ_TextFileGetsW(file, buffer.get(), c.capacity);
        text = wide_result(buffer.get());
        intact = buffer.intact();
      } else {
        qztest::GuardedBuffer<char> buffer(c.capacity);
        std::memcpy(buffer.get(), untouched.c_str(), untouched.size() + 1);
        result = QZ_TextFileGetsA(file, buffer.get(), c.capacity);
        text = narrow_result(buffer.get());
        intact = buffer.intact();
      }
      EXPECT_TRUE(intact);
      EXPECT_EQ(result, expected.result);
      EXPECT_EQ(hex_bytes(text), hex_bytes(expected_text)) << text;
    }
    QZ_TextFileClose(file);
  }
}

// The loop `while (Gets(file, buffer, capacity) == 1)` sees every line once
// at every capacity: the pieces joined are the file's text, none ends inside
// a character (capacity 3 and more), every call that returns 1 takes at least
// one character, and the loop ends with the end-of-file indicator set. A file
// whose last line has no line end, in both encodings and both widths.
TEST_F(FilesTest, TextFileReadLoopsLoseNothingAtAnyCapacity) {
  const std::vector<std::string> lines = {"a\x93\xFA" "b", "", "\x95\x5C\x95\x5C\x95\x5C", "xyz\x96\x7B",
                                          "\x82\xA0\x82\xA2" "c\x8C\xEA", "\x93\xFA"};  // the last without a line end
  std::string sjis, utf16 = B("\xFF\xFE");
  std::string joined_sjis;
  wstring joined_wide;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The wide form comes from the library's own conversion of the same bytes, so the two files
    // hold the same text. The array starts as zeros, and the texts are far shorter than 64.
    WCHAR wide[64] = {};
    QZ_SJIS2UNICODE(lines[i].c_str(), wide, 64);
    const wstring unit_line = wstring(wide) + (i + 1 < lines.size() ? WIDE("\r\n") : WIDE(""));
    sjis += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    for (WCHAR u : unit_line) {
      // The low byte goes first, as the mark FF FE announces: U+65E5 is stored as E5 65.
      utf16 += static_cast<char>(static_cast<unsigned>(u) & 0xFF);
      utf16 += static_cast<char>(static_cast<unsigned>(u) >> 8);
    }
    // The joined texts leave out the line ends, because the reads remove them.
    joined_sjis += lines[i];
    joined_wide += wide;
  }
  write_bytes(P("sjis.txt"), sjis);
  write_bytes(P("utf16.txt"), utf16);
  struct Case {
    const char* name;
    const char* file;
    DWORD encoding;
    bool wide;
  };
  const Case cases[] = {{"A on Shift-JIS", "sjis.txt", 0, false},
                        {"W on Shift-JIS", "sjis.txt", 0, true},
                        {"A on UTF-16", "utf16.txt", 1, false},
                        {"W on UTF-16", "utf16.txt", 1, true}};
  for (const Case& c : cases) {
    for (int capacity = 2; capacity <= 12; ++capacity) {
      SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
      QZ_TEXTFILE* file = QZ_TextFileOpenA(P(c.file).c_str(), "r", c.encoding);
      ASSERT_NE(file, nullptr);
      std::string narrow_text;
      wstring wide_text;
      int calls = 0;
      for (;;) {
        // Stops a reader that returns 1 without moving on. The text is 24 bytes in Shift-JIS, so
        // even one byte per call, plus five line ends and the final 0, comes to 30 calls, well
        // below the limit.
        ASSERT_LT(++calls, 200) << "the reads do not end";
        if (c.wide) {
          // Filled with '#' and made fresh for each call, so the NUL found in the first place
          // after a 0 was put there by that call.
          std::vector<WCHAR> buffer(static_cast<size_t>(capacity), WCHAR('#'));
          if (QZ_TextFileGetsW(file, buffer.data(), capacity) != 1) {
            EXPECT_EQ(buffer[0], 0);
            break;
          }
          wide_text += buffer.data();
        } else {
          std::vector<char> buffer(static_cast<size_t>(capacity), '#');
          if (QZ_TextFileGetsA(file, buffer.data(), capacity) != 1) {
            EXPECT_EQ(buffer[0], 0);
            break;
          }
          const std::string piece = buffer.data();
          // Capacity 2 is left out because it has room for one byte besides the NUL and must hand
          // over a double-byte character in halves.
          if (capacity >= 3) {
            size_t at = 0;
            while (at < piece.size()) at += qz::is_lead_byte(static_cast<unsigned char>(piece[at])) ? 2 : 1;
            // The walk steps over two bytes for a lead byte. If a piece ended on one, as in
            // "a\x93", the position would go from 1 to 3 and miss the size of 2.
            EXPECT_EQ(at, piece.size()) << "a piece ends inside a character: " << hex_bytes(piece);
          }
          narrow_text += piece;
        }
      }
      // The loop also ends on a failed read, so the two indicators are needed to show that it was
      // the end of the file.
      EXPECT_EQ(QZ_TextFileEof(file), 1);
      EXPECT_EQ(QZ_TextFileError(file), 0);
      if (c.wide) {
        EXPECT_TRUE(wide_text == joined_wide) << qztest::utf8(wide_text.c_str());
      } else {
        EXPECT_EQ(hex_bytes(narrow_text), hex_bytes(joined_sjis));
      }
      QZ_TextFileClose(file);
    }
  }
}

// ---- Text files: indicators, seeking, the runtime stream ---------------------

TEST_F(FilesTest, TextFileEndOfFileIsStickyUntilASeek) {
  write_bytes(P("e.txt"), "x\r\n");
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("e.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  char line[16];
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  // The line was complete at its LF, so the end has not been met yet. The indicator appears when a
  // read finds nothing more, which is the next call.
  EXPECT_EQ(QZ_TextFileEof(file), 0);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 0);
  EXPECT_EQ(QZ_TextFileEof(file), 1);
  EXPECT_EQ(QZ_TextFileError(file), 0);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 0);
  EXPECT_EQ(QZ_TextFileEof(file), 1);
  EXPECT_EQ(QZ_TextFileSeek(file, 0, SEEK_SET), 1);
  // The seek has to clear the indicator; otherwise the read after it would still be refused
  // although there is text again.
  EXPECT_EQ(QZ_TextFileEof(file), 0);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "x");
  EXPECT_EQ(QZ_TextFileSeek(file, 0, 7), 0);  // no such origin
  EXPECT_EQ(QZ_TextFileSeek(file, -10, SEEK_SET), 0);
  QZ_TextFileClose(file);
}

TEST_F(FilesTest, TextFileErrorIsStickyUntilCleared) {
  write_bytes(P("e.txt"), "x\r\ny\r\n");
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("e.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  // A write on a stream opened for reading is an easy way to raise the error indicator. The reads
  // after it fail too, even though the file has unread lines.
  EXPECT_EQ(QZ_TextFilePutsA(file, "no"), 0);  // a read-only stream
  EXPECT_EQ(QZ_TextFileError(file), 1);
  char line[16];
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 0);
  EXPECT_EQ(QZ_TextFileError(file), 1);
  // Cleared through the runtime stream, with no library call. QZ_TextFileError must follow at
  // once, and the next read gets a line, so the state in effect is the stream's own.
  clearerr(QZ_TextFileHandle(file));
  EXPECT_EQ(QZ_TextFileError(file), 0);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  QZ_TextFileClose(file);
  EXPECT_EQ(read_bytes(P("e.txt")), "x\r\ny\r\n");

  QZ_TEXTFILE* wide = QZ_TextFileOpenW(PW("e.txt").c_str(), WIDE("r"), 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(QZ_TextFilePutsW(wide, WIDE("no")), 0);
  EXPECT_EQ(QZ_TextFileError(wide), 1);
  QZ_TextFileClose(wide);
}

// A read from a file opened for writing only fails with the empty text and
// sets the error indicator, on every pairing of caller width and encoding;
// later writes then report the sticky error too. The indicator is the
// runtime's: Windows' runtimes set it, Wine's leaves it clear (the read fails
// all the same).
TEST_F(FilesTest, TextFileReadOfAWriteOnlyFileIsAnError) {
  struct Case {
    const char* mode;
    DWORD encoding;
    bool wide;
  };
  const Case cases[] = {{"w", 0, false}, {"w", 0, true}, {"a", 1, true}, {"a", 1, false}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.wide ? " W" : " A") + " encoding " + std::to_string(c.encoding));
    const std::string path = P("wo" + std::to_string(index++) + ".txt");
    QZ_TEXTFILE* file = open_narrow_or_wide(c.wide, path, c.mode, c.encoding);
    ASSERT_NE(file, nullptr);
    if (c.wide) {
      // Starts with a letter, so the check for 0 in the first place shows that the refused read
      // wrote an empty text.
      WCHAR line[8] = {WCHAR('k'), 0};
      EXPECT_EQ(QZ_TextFileGetsW(file, line, 8), 0);
      EXPECT_EQ(line[0], 0);
    } else {
      char line[8] = "k";
      EXPECT_EQ(QZ_TextFileGetsA(file, line, 8), 0);
      EXPECT_EQ(line[0], 0);
    }
    // The failure must not look like the end of the file, or a reading loop would take the file
    // for an empty one.
    EXPECT_EQ(QZ_TextFileEof(file), 0);
    if (!under_wine()) {
      EXPECT_EQ(QZ_TextFileError(file), 1);
      EXPECT_EQ(c.wide ? QZ_TextFilePutsW(file, WIDE("x")) : QZ_TextFilePutsA(file, "x"), 0);
    }
    QZ_TextFileClose(file);
  }
}

// A capacity below 1 reads nothing and writes nothing: the next read still
// gets the line.
TEST_F(FilesTest, TextFileReadRefusesCapacitiesBelowOne) {
  write_bytes(P("c.txt"), "x\r\n");
  for (DWORD encoding : {0u, 1u}) {
    SCOPED_TRACE(encoding);
    // The same text again with a mark and two-byte units, because encoding 1 takes another way
    // through the reading code.
    if (encoding == 1) write_bytes(P("c.txt"), B("\xFF\xFE" "x\0\r\0\n\0"));
    QZ_TEXTFILE* file = QZ_TextFileOpenA(P("c.txt").c_str(), "r", encoding);
    ASSERT_NE(file, nullptr);
    for (int capacity : {0, -1, -100}) {
      // These must stay as they are, unlike with a capacity of 1, which yields an empty text: a
      // capacity of 0 has no room even for the NUL.
      char narrow[4] = "kee";
      WCHAR wide[4] = {WCHAR('k'), 0};
      EXPECT_EQ(QZ_TextFileGetsA(file, narrow, capacity), 0);
      EXPECT_EQ(QZ_TextFileGetsW(file, wide, capacity), 0);
      EXPECT_STREQ(narrow, "kee");
      EXPECT_EQ(wstring(wide), WIDE("k"));
    }
    EXPECT_EQ(QZ_TextFileError(file), 0);
    EXPECT_EQ(QZ_TextFileEof(file), 0);
    char line[8];
    EXPECT_EQ(QZ_TextFileGetsA(file, line, 8), 1);
    EXPECT_STREQ(line, "x");
    QZ_TextFileClose(file);
  }
}

TEST_F(FilesTest, TextFileSeekMovesByFileOffsets) {
  write_bytes(P("s.txt"), "one\r\ntwo\r\nthree\r\n");
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("s.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  char line[16];
  // "one" and its CR LF take five bytes, so offset 5 is the start of "two"; counted with
  // translated line ends it would be 4. In the same way "three" and its line end make the 7 bytes
  // back from the end.
  EXPECT_EQ(QZ_TextFileSeek(file, 5, SEEK_SET), 1);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "two");
  EXPECT_EQ(QZ_TextFileSeek(file, -7, SEEK_END), 1);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "three");
  QZ_TextFileClose(file);

  // Writing after a seek to the end of a file opened for reading and writing.
  QZ_TEXTFILE* update = QZ_TextFileOpenA(P("s.txt").c_str(), "r+", 0);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(QZ_TextFileGetsA(update, line, sizeof line), 1);
  // C requires a positioning call between reading and writing on an update stream, so this seek is
  // needed even apart from moving to the end.
  EXPECT_EQ(QZ_TextFileSeek(update, 0, SEEK_END), 1);
  EXPECT_EQ(QZ_TextFilePutsA(update, "four"), 1);
  QZ_TextFileClose(update);
  EXPECT_EQ(read_bytes(P("s.txt")), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST_F(FilesTest, TextFileHandleIsARealStreamWithTheSameTranslation) {
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("h.txt").c_str(), "w", 0);
  ASSERT_NE(file, nullptr);
  FILE* stream = QZ_TextFileHandle(file);
  ASSERT_EQ(stream, file->stream);
  EXPECT_EQ(QZ_TextFilePutsA(file, "a"), 1);
  // Output through the plain runtime calls is translated too: the LF inside "b\nc" becomes CR LF,
  // and so does the single LF written next. The order with the library's own line is kept because
  // both use one buffer.
  EXPECT_GE(std::fputs("b\nc", stream), 0);
  EXPECT_EQ(std::fwrite("\n", 1, 1, stream), 1u);
  QZ_TextFileClose(file);
  EXPECT_EQ(read_bytes(P("h.txt")), "a\r\nb\r\nc\r\n");

  file = QZ_TextFileOpenA(P("h.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  char bytes[16] = {};
  // The nine bytes on disk give six, as the three CRs are dropped. Asking for 16 runs into the
  // end, which sets the indicator checked below.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, QZ_TextFileHandle(file)), 6u);
  EXPECT_EQ(std::string(bytes, 6), "a\nb\nc\n");
  EXPECT_EQ(QZ_TextFileEof(file), 1);
  QZ_TextFileClose(file);

  write_bytes(P("u.txt"), B("\xFF\xFE" "a\0\r\0\n\0"));
  file = QZ_TextFileOpenW(PW("u.txt").c_str(), WIDE("r"), 1);
  ASSERT_NE(file, nullptr);
  // For a UTF-16 file the stream delivers bytes of UTF-16 units, with the mark skipped and the CR
  // unit removed: four of the eight bytes in the file.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, QZ_TextFileHandle(file)), 4u);
  EXPECT_EQ(hex_bytes(std::string(bytes, 4)), hex_bytes(B("a\0\n\0")));
  QZ_TextFileClose(file);
}

TEST_F(FilesTest, TextFileHandleReadsMixWithLineReads) {
  write_bytes(P("m.txt"), "one\r\ntwo\r\nthree\r\n");
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("m.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  FILE* stream = QZ_TextFileHandle(file);
  EXPECT_EQ(std::fgetc(stream), 'o');
  char line[16];
  // Continues right after the character taken by fgetc. The library must therefore not read ahead
  // into a buffer of its own, or the two would disagree about the position.
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "ne");
  EXPECT_EQ(std::ftell(stream), 5L);  // a file offset: the CR counts
  // The pushed-back character has to come first in the next line, which makes "Ttwo" although the
  // file holds "two".
  EXPECT_EQ(std::ungetc('T', stream), 'T');
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "Ttwo");
  const long at = std::ftell(stream);
  EXPECT_EQ(at, 10L);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "three");
  // A position from ftell must be usable again even though the translated text is shorter than the
  // file: offset 10 is where "three" starts.
  EXPECT_EQ(std::fseek(stream, at, SEEK_SET), 0);
  EXPECT_EQ(QZ_TextFileGetsA(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "three");
  QZ_TextFileClose(file);
}

TEST_F(FilesTest, TextFileTellCountsFileBytesWhileWriting) {
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("t.txt").c_str(), "w", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QZ_TextFilePutsA(file, "ab"), 1);
  // Two letters and a CR LF make 4 although the text had a single line end, and the next line adds
  // 3. The position includes what is still in the buffer.
  EXPECT_EQ(std::ftell(QZ_TextFileHandle(file)), 4L);
  EXPECT_EQ(QZ_TextFilePutsA(file, "c"), 1);
  EXPECT_EQ(std::ftell(QZ_TextFileHandle(file)), 7L);
  QZ_TextFileClose(file);
  EXPECT_EQ(read_bytes(P("t.txt")), "ab\r\nc\r\n");
}

// Long files cross the blocks the streams read and write in, with line ends
// and double-byte characters falling on every boundary.
TEST_F(FilesTest, TextFileRoundTripOfLongFiles) {
  std::vector<std::string> narrow_lines;  // Shift-JIS
  std::vector<wstring> wide_lines;
  const char* pieces[] = {"a", "\x93\xFA", "bc", "\x96\x7B", "\t", " x ", "\x95\x5C"};
  const char* wide_pieces[] = {"a", "日", "bc", "本", "\t", " x ", "表"};
  for (int i = 0; i < 9000; ++i) {
    std::string narrow;
    std::string utf8;
    // The number of pieces runs through 0 to 40 in changing order, and a piece has at most three
    // bytes, so a line stays below 120 and fits the buffers of 200 in one read. The shifting start
    // index varies where the double-byte characters fall.
    for (int k = 0; k < (i * 7) % 41; ++k) {
      narrow += pieces[(i + k) % 7];
      utf8 += wide_pieces[(i + k) % 7];
    }
    narrow_lines.push_back(narrow);
    wide_lines.push_back(W(utf8));
  }
  struct Case {
    const char* name;
    DWORD encoding;
    bool write_wide, read_wide;
  };
  const Case cases[] = {
      {"Shift-JIS, A then A", 0, false, false}, {"Shift-JIS, W then W", 0, true, true},
      {"UTF-16, W then W", 1, true, true},      {"UTF-16, A then A", 1, false, false},
      {"Shift-JIS, A then W", 0, false, true},  {"UTF-16, W then A", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened with the narrow function for both widths, and in mode "w", so the file of the
    // previous row is replaced.
    QZ_TEXTFILE* out = QZ_TextFileOpenA(P("long.txt").c_str(), "w", c.encoding);
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < narrow_lines.size(); ++i) {
      ASSERT_EQ(c.write_wide ? QZ_TextFilePutsW(out, wide_lines[i].c_str()) : QZ_TextFilePutsA(out, narrow_lines[i].c_str()), 1);
    }
    QZ_TextFileClose(out);
    const std::string bytes = read_bytes(P("long.txt"));
    QZ_TEXTFILE* in = QZ_TextFileOpenA(P("long.txt").c_str(), "r", c.encoding);
    ASSERT_NE(in, nullptr);
    size_t i = 0;
    for (;; ++i) {
      if (c.read_wide) {
        WCHAR line[200];
        if (!QZ_TextFileGetsW(in, line, 200)) break;
        // Guards the index before the comparison: a reader that splits a line would deliver more
        // texts than were written.
        ASSERT_LT(i, wide_lines.size());
        ASSERT_EQ(wstring(line), wide_lines[i]) << "line " << i;
      } else {
        char line[200];
        if (!QZ_TextFileGetsA(in, line, 200)) break;
        ASSERT_LT(i, narrow_lines.size());
        ASSERT_EQ(std::string(line), narrow_lines[i]) << "line " << i;
      }
    }
    // The loop ends at the first 0, so the count catches lines lost at the end, which the
    // comparisons inside cannot see.
    EXPECT_EQ(i, narrow_lines.size());
    EXPECT_EQ(QZ_TextFileEof(in), 1);
    QZ_TextFileClose(in);
    // The same bytes whichever width wrote them.
    if (c.encoding == 0) {
      std::string expected;
      for (const std::string& line : narrow_lines) expected += line + "\r\n";
      EXPECT_TRUE(bytes == expected);
    } else {
      std::string expected = "\xFF\xFE";
      for (const wstring& line : wide_lines) {
        // Spells out the UTF-16 bytes, low byte first, instead of reusing the library's output, so
        // that matching mistakes in writing and reading do not cancel out.
        for (WCHAR u : line + WIDE("\r\n")) {
          expected += static_cast<char>(static_cast<unsigned>(u) & 0xFF);
          expected += static_cast<char>(static_cast<unsigned>(u) >> 8);
        }
      }
      EXPECT_TRUE(bytes == expected);
    }
  }
}

// ---- Text files: sharing, bad input, allocation failures ---------------------

TEST_F(FilesTest, TextFileOpensShareAsTheRuntimesSecureOpen) {
  struct Case {
    const char* first;
    const char* second;
    bool second_opens;
  };
  // A stream opened with "r" lets other readers in, while one that may write shares nothing. That
  // is why a reader after "r+" is refused even though nothing has been written.
  const Case cases[] = {
      {"r", "r", true},  {"r", "a", false}, {"r", "w", false}, {"a", "a", false},
      {"a", "r", false}, {"w", "r", false}, {"r+", "r", false}, {"a+", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    write_bytes(P("share.txt"), "x\r\n");
    QZ_TEXTFILE* first = QZ_TextFileOpenA(P("share.txt").c_str(), c.first, 0);
    ASSERT_NE(first, nullptr);
    // The second open uses the other width and the other encoding, so the outcome can depend on
    // the modes alone. The file is restored for each row, since a first open with "w" empties it.
    QZ_TEXTFILE* second = QZ_TextFileOpenW(PW("share.txt").c_str(), W(c.second).c_str(), 1);
    EXPECT_EQ(second != nullptr, c.second_opens);
    QZ_TextFileClose(second);
    QZ_TextFileClose(first);
  }
}

// Writers racing for one file: never two at once, and every line of those that
// got in is there.
TEST_F(FilesTest, TextFileWritersExcludeEachOtherUnderContention) {
  const std::string path = P("race.txt");
  std::atomic<int> inside{0}, most{0}, written{0};
  auto writer = [&](int id) {
    for (int i = 0; i < 150; ++i) {
      QZ_TEXTFILE* file = QZ_TextFileOpenA(path.c_str(), "a", 0);
      // A refusal is expected here and the round is simply lost. The number of lines is therefore
      // not known beforehand and is compared with the successful writes at the end.
      if (!file) continue;
      const int now = ++inside;
      int seen = most.load();
      // Raises the maximum without a lock. A failed exchange loads the current value into seen,
      // and the loop ends as soon as another thread has stored one at least as large.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      const std::string line = "writer " + std::to_string(id);
      if (QZ_TextFilePutsA(file, line.c_str()) == 1) ++written;
      // Lowered before the close, so the counted span lies inside the time the file is open. After
      // the close another writer could already be in, and the count would show 2 without a real
      // overlap.
      --inside;
      QZ_TextFileClose(file);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(writer, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(written.load(), 0);
  const std::string bytes = read_bytes(path);
  size_t lines = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  // The text may reach the file as late as the close, so this also shows that no writer replaced
  // or lost the lines of the one before it.
  EXPECT_EQ(lines, static_cast<size_t>(written.load()));
}

// Handles of every kind racing for one file: two handles are never open at
// once unless each shares what the other does.
TEST_F(FilesTest, PlatformConflictingOpensNeverMeetUnderContention) {
  struct Kind {
    unsigned access, share;
  };
  // Within this test W is the write access and hides the function of the same name; PW still uses
  // the function.
  const unsigned R = kAccessRead, W = kAccessWrite, SR = kShareRead, SW = kShareWrite;
  const Kind kinds[] = {
      {R | W, kShareNone}, {R | W, SR | SW}, {R, SR}, {R, SR | SW | kShareDelete}, {W, SR | SW}, {R, kShareNone},
  };
  constexpr int kKinds = sizeof kinds / sizeof kinds[0];
  auto agree = [&](int a, int b) {
    // The expected answer, checked in both directions. Access bits are set directly against share
    // bits, so reading and writing must have the same value in both sets. For {R, SR} and {W, SR |
    // SW} the write access is not in SR, so these two must not meet.
    return (kinds[a].access & ~kinds[b].share) == 0 && (kinds[b].access & ~kinds[a].share) == 0;
  };
  write_bytes(P("k.txt"), "x");
  std::atomic<int> inside[kKinds];
  // Set by hand because an array of atomics has no defined values before C++20 when it is declared
  // without an initializer.
  for (auto& n : inside) n = 0;
  std::atomic<int> overlaps{0}, opened{0};
  auto worker = [&](int id) {
    for (int i = 0; i < 1500; ++i) {
      // Since 7 leaves a remainder of 1 when divided by 6, the six threads start on six different
      // kinds and then go through them one place apart.
      const int kind = (id * 7 + i) % kKinds;
      FileHandle f = open_file(PW("k.txt").c_str(), kinds[kind].access, kinds[kind].share, Disposition::kOpenExisting);
      if (!f) continue;
      ++opened;
      ++inside[kind];
      for (int other = 0; other < kKinds; ++other) {
        // The own handle is already counted, so for the same kind a conflict needs a second one.
        // Because a thread raises its own count before it looks at the others, at least one of two
        // overlapping threads notices the other.
        if (inside[other].load() > (other == kind ? 1 : 0) && !agree(kind, other)) ++overlaps;
      }
      --inside[kind];
      close_file(f);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 6; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(opened.load(), 0);
}

// Readers and writers racing for one file: a writer is never in while anyone
// else is, readers may be in together.
TEST_F(FilesTest, TextFileWritersExcludeReadersUnderContention) {
  const std::string path = P("mixed.txt");
  write_bytes(path, "x\r\n");
  std::atomic<int> readers{0}, writers{0}, overlaps{0}, written{0}, reads{0};
  auto worker = [&](int id) {
    for (int i = 0; i < 150; ++i) {
      // One round in three writes, and the thread's id shifts which one, so writers and readers
      // meet at the same moment.
      const bool writer = (id + i) % 3 == 0;
      QZ_TEXTFILE* file = QZ_TextFileOpenA(path.c_str(), writer ? "a" : "r", 0);
      if (!file) continue;
      if (writer) {
        // A writer announces itself before it looks for readers, and a reader does the same before
        // it looks for writers. In the reverse order both could look first and miss each other.
        if (++writers > 1 || readers.load() > 0) ++overlaps;
        if (QZ_TextFilePutsA(file, "w") == 1) ++written;
        --writers;
      } else {
        ++readers;
        if (writers.load() > 0) ++overlaps;
        ++reads;
        --readers;
      }
      QZ_TextFileClose(file);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(worker, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(written.load(), 0);
  EXPECT_GT(reads.load(), 0);
  const std::string bytes = read_bytes(path);
  size_t lines = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  // One more than the writes, for the line that was in the file at the start.
  EXPECT_EQ(lines, static_cast<size_t>(written.load()) + 1);
}

TEST_F(FilesTest, TextFileRefusesBadPathsAndModes) {
  write_bytes(P("x.txt"), "x\r\n");
  // Taken before the first open and compared after each row, so that a refusal that keeps a block
  // is found at the row that caused it.
  const long live = qz::test_hooks::live_blocks();
  struct Case {
    const char* name;
    std::string path;
    std::string mode;
    DWORD encoding;
  };
  // The path of 260 is filled up from the length of the folder part, and its name is otherwise
  // usable, so the length decides. Both widths are tried on each row with the same result.
  const Case cases[] = {
      {"missing file", P("missing.txt"), "r", 0},
      {"missing folder", P("no\\x.txt"), "w", 0},
      {"folder", dir_, "r", 0},
      {"empty path", "", "r", 0},
      {"path of 260", P(std::string(260 - P("").size(), 'p')), "w", 0},
      {"empty mode", P("x.txt"), "", 0},
      {"binary letter", P("x.txt"), "rb", 0},
      {"text letter twice", P("x.txt"), "rt", 0},
      {"unknown letter", P("x.txt"), "q", 0},
      {"plus twice", P("x.txt"), "r++", 0},
      {"mode of 31 characters", P("x.txt"), "r" + std::string(30, '+'), 0},
      {"mode of 19 with the Unicode suffix", P("x.txt"), "r" + std::string(18, '+'), 1},
      {"another coding", P("x.txt"), "r,ccs=UTF-8", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QZ_TextFileOpenA(c.path.c_str(), c.mode.c_str(), c.encoding), nullptr);
    EXPECT_EQ(QZ_TextFileOpenW(W(c.path).c_str(), W(c.mode).c_str(), c.encoding), nullptr);
    EXPECT_EQ(qz::test_hooks::live_blocks(), live);
  }
  // Opening for writing creates a file but must not create the folder it would lie in.
  EXPECT_FALSE(exists("no"));
  EXPECT_EQ(QZ_TextFileOpenA(P("x.txt").c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(QZ_TextFileOpenA(nullptr, "r", 0), nullptr);
  QZ_TextFileClose(nullptr);
  // The longest modes that fit.
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("x.txt").c_str(), "r", 0);
  ASSERT_NE(file, nullptr);
  QZ_TextFileClose(file);
  file = QZ_TextFileOpenW(PW("x.txt").c_str(), WIDE("r+"), 1);
  ASSERT_NE(file, nullptr);
  QZ_TextFileClose(file);
  EXPECT_EQ(qz::test_hooks::live_blocks(), live);
}

TEST_F(FilesTest, TextFileAllocationFailures) {
  const long live = qz::test_hooks::live_blocks();
  // The record: the stream is closed again, so the file is free afterwards.
  qz::test_hooks::fail_allocation(1);
  // The open with "w" has already made the file when the record fails. That the next open of the
  // same path succeeds shows that the stream was closed, because a writing stream shares the file
  // with nobody.
  EXPECT_EQ(QZ_TextFileOpenA(P("f.txt").c_str(), "w", 0), nullptr);
  qz::test_hooks::fail_allocation(0);
  EXPECT_EQ(qz::test_hooks::live_blocks(), live);
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("f.txt").c_str(), "w", 1);
  ASSERT_NE(file, nullptr);
  // The working text of a converting write of a long text: nothing is written.
  const std::string long_text(5000, 'L');
  // Prepared before the failure is armed, so that the conversion under test is what meets it.
  const wstring long_wide = W(long_text);
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_TextFilePutsA(file, long_text.c_str()), 0);
  qz::test_hooks::fail_allocation(0);
  // A short text goes through right after the failure: the stream has no lasting error, and the
  // file in the end holds the mark and this line, with no part of the long text.
  EXPECT_EQ(QZ_TextFilePutsA(file, "abc"), 1);
  QZ_TextFileClose(file);
  EXPECT_EQ(hex_bytes(read_bytes(P("f.txt"))), hex_bytes(B("\xFF\xFE" "a\0b\0c\0\r\0\n\0")));
  file = QZ_TextFileOpenA(P("g.txt").c_str(), "w", 0);
  ASSERT_NE(file, nullptr);
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_TextFilePutsW(file, long_wide.c_str()), 0);
  qz::test_hooks::fail_allocation(0);
  QZ_TextFileClose(file);
  EXPECT_EQ(read_bytes(P("g.txt")), "");
  // A converting read of a long capacity takes its temporary from the heap.
  file = QZ_TextFileOpenA(P("f.txt").c_str(), "r", 1);
  ASSERT_NE(file, nullptr);
  // The size is chosen for the capacity, not for the text, which is just "abc"; the capacity of
  // 10000 is what makes the read ask for heap memory.
  std::vector<char> line(10000, 0);
  std::strcpy(line.data(), "same");
  qz::test_hooks::fail_allocation(1);
  EXPECT_EQ(QZ_TextFileGetsA(file, line.data(), static_cast<int>(line.size())), 0);
  qz::test_hooks::fail_allocation(0);
  EXPECT_STREQ(line.data(), "");  // 0 gives the empty text; nothing was taken from the file
  // The same read gets the whole line now, so the temporary has to be obtained before the stream
  // is touched.
  EXPECT_EQ(QZ_TextFileGetsA(file, line.data(), static_cast<int>(line.size())), 1);
  EXPECT_STREQ(line.data(), "abc");
  QZ_TextFileClose(file);
  EXPECT_EQ(qz::test_hooks::live_blocks(), live);
}

#ifndef _WIN32
// ---- Sharing between processes (Linux) ---------------------------------------

// Runs `hold` in a child process that keeps a file open until killed; the
// parent's checks run while it holds it, and again after it is gone.
class HeldByChild {
 public:
  // The child reports over a pipe whether its open worked, so the parent does not have to guess
  // how long to wait. The file is opened after the fork and thus belongs to the child alone.
  HeldByChild(const std::string& path, const char* mode) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      QZ_TEXTFILE* file = QZ_TextFileOpenA(path.c_str(), mode, 0);
      const char answer = file ? 'y' : 'n';
      // The child leaves through _exit here and below, which runs no exit handlers and does not
      // flush stdio buffers copied from the parent; a normal exit could print test output twice.
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    // The parent must give up its writing end. If the child dies without an answer, the pipe then
    // reports its end, read returns 0 and holding_ stays false, instead of the poll waiting out
    // its full 10 seconds.
    close(ready[1]);
    struct pollfd wait_for = {ready[0], POLLIN, 0};
    char answer = 0;
    if (poll(&wait_for, 1, 10000) == 1 && read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
    close(ready[0]);
  }
  ~HeldByChild() { release(); }
  bool holding() const { return holding_; }
  // May be called by the test and again by the destructor; the id is reset to -1, so the second
  // call does nothing and cannot signal a foreign process.
  void release() {
    if (pid_ <= 0) return;
    // SIGKILL cannot be handled, so the child runs no closing code and the system alone has to
    // give the file back.
    kill(pid_, SIGKILL);
    int status = 0;
    // Waits until the child is really gone. Without it the checks that follow could run while the
    // file is still held, and the child would remain as a zombie.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  // Tells whether the child got the file open; it is not reset by release. The tests assert it
  // first, as the refusals they look for would mean nothing without a holder.
  bool holding_ = false;
};

TEST_F(FilesTest, SharingHoldsBetweenProcessesAndEndsWithTheProcess) {
  write_bytes(P("p.txt"), "x\r\n");
  {
    HeldByChild child(P("p.txt"), "a");
    ASSERT_TRUE(child.holding());
    // The refusals cover both widths, both encodings and the three basic modes. The one with "w"
    // must also leave the content alone, which the last check of the test confirms.
    EXPECT_EQ(QZ_TextFileOpenA(P("p.txt").c_str(), "r", 0), nullptr);
    EXPECT_EQ(QZ_TextFileOpenA(P("p.txt").c_str(), "a", 0), nullptr);
    EXPECT_EQ(QZ_TextFileOpenW(PW("p.txt").c_str(), WIDE("w"), 1), nullptr);
    EXPECT_EQ(QZ_GetFileSizeA(P("p.txt").c_str(), nullptr), 0xFFFFFFFFu);
    FILETIME t;
    EXPECT_EQ(QZ_GetFileTimeA(P("p.txt").c_str(), nullptr, nullptr, &t), 0);
    child.release();  // the process dies holding it: its locks go with it
    EXPECT_EQ(QZ_GetFileSizeA(P("p.txt").c_str(), nullptr), 3u);
    QZ_TEXTFILE* file = QZ_TextFileOpenA(P("p.txt").c_str(), "a", 0);
    EXPECT_NE(file, nullptr);
    QZ_TextFileClose(file);
  }
  {
    HeldByChild reader(P("p.txt"), "r");
    ASSERT_TRUE(reader.holding());
    // A second reader gets in across processes, but it has to be closed before the next checks, so
    // that the refusals come from the child and not from this stream.
    QZ_TEXTFILE* second = QZ_TextFileOpenA(P("p.txt").c_str(), "r", 0);
    EXPECT_NE(second, nullptr);
    QZ_TextFileClose(second);
    EXPECT_EQ(QZ_TextFileOpenA(P("p.txt").c_str(), "w", 0), nullptr);
    EXPECT_EQ(QZ_GetFileSizeA(P("p.txt").c_str(), nullptr), 0xFFFFFFFFu);
  }
  EXPECT_EQ(read_bytes(P("p.txt")), "x\r\n");
}

// A process that holds a file for writing keeps it from being deleted, and
// from being opened by anyone, until it dies.
TEST_F(FilesTest, DeletionWaitsForAWriterInAnotherProcess) {
  write_bytes(P("held.txt"), "x\r\n");
  HeldByChild child(P("held.txt"), "a");
  ASSERT_TRUE(child.holding());
  FsError error = FsError::kNone;
  EXPECT_FALSE(qz::os::delete_file(PW("held.txt").c_str(), &error));
  EXPECT_EQ(error, FsError::kSharingViolation);
  // This open would share everything and is still refused, because the child's stream shares
  // nothing.
  EXPECT_EQ(open_file(PW("held.txt").c_str(), kAccessRead, kShareRead | kShareWrite | kShareDelete,
                      Disposition::kOpenExisting),
            nullptr);
  child.release();
  // The same deletion succeeds once the child has died, so nothing about the lock remains with the
  // file.
  EXPECT_TRUE(qz::os::delete_file(PW("held.txt").c_str()));
  EXPECT_FALSE(exists("held.txt"));
}

// Handles do not leak into programs the process starts.
TEST_F(FilesTest, TextFileStreamsAreCloseOnExec) {
  QZ_TEXTFILE* file = QZ_TextFileOpenA(P("c.txt").c_str(), "w", 0);
  ASSERT_NE(file, nullptr);
  int open_descriptors = 0;
  int inheritable = 0;
  // Looks through the descriptors after the three standard ones. The library does not tell its
  // number, so the file is found by the target of its link under /proc.
  for (int fd = 3; fd < 1024; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) continue;
    ++open_descriptors;
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not add a NUL, so the array starts as zeros and the last byte is kept from it.
    // Descriptors for other targets are passed over, as the test program may own inheritable ones
    // itself.
    char target[4096] = {};
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "c.txt") &&
        !(flags & FD_CLOEXEC)) {
      ++inheritable;
    }
  }
  EXPECT_GT(open_descriptors, 0);
  EXPECT_EQ(inheritable, 0);
  QZ_TextFileClose(file);
}
#endif

}  // namespace
