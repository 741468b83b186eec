// The journal: one time-stamped line per call, appended to a file in the folder
// named by QZ_JOURNAL_PATH (or TEMP), in either encoding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qzutil.h"
#include "env_override.h"
#include "small_disk.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Runs the journal calls against real files and judges them by the bytes they leave. The fixture
// points QZ_JOURNAL_PATH at a fresh folder; a test then writes through the narrow or the wide
// call, reads the file back, splits it with a strict splitter and compares each line with the
// stamp layout and its message. The environment is shared by the whole process, so an override has
// to stay alive until the calls that depend on it are done. The later tests turn to refusals,
// where the return value must be 0 and the file or folder must stay as it was: lines or paths that
// are too long, files held open, full disks and null arguments.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using qztest::EnvOverride;

// The line layout "yyyy<sep>mm<sep>dd hh:mm:ss > " (22 characters) in front of
// the message; checks it on a narrow or a UTF-16 line given as units.
template <class Units>
::testing::AssertionResult has_stamp(const Units& line, char separator, const Units& message) {
  // In this pattern 'd' accepts a digit, '_' stands for the separator at positions 4 and 7, and
  // every other character must match itself. The digits are not compared with the clock, so a test
  // cannot fail because a second has passed.
  static const char kLayout[] = "dddd_dd_dd dd:dd:dd > ";
  // This check has to come first: the loop reads 22 units without testing the length, and
  // std::equal reads as many units of the line as the message has.
  if (line.size() != 22 + message.size()) return ::testing::AssertionFailure() << "length " << line.size();
  for (size_t i = 0; i < 22; ++i) {
    const unsigned unit = static_cast<unsigned>(line[i]);
    const char want = kLayout[i];
    const bool ok = want == 'd' ? unit >= '0' && unit <= '9' : want == '_' ? unit == static_cast<unsigned char>(separator) : unit == static_cast<unsigned char>(want);
    if (!ok) return ::testing::AssertionFailure() << "unit " << i << " is " << unit;
  }
  if (!std::equal(message.begin(), message.end(), line.begin() + 22))
    return ::testing::AssertionFailure() << "message differs";
  return ::testing::AssertionSuccess();
}

// Splits narrow file bytes into lines at CR LF; false when a line end is not CR LF.
bool narrow_lines(const std::string& bytes, std::vector<std::string>* lines) {
  size_t start = 0;
  // Empty input gives true and no lines, so callers must check the number of lines as well.
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    // Text after the last CR LF is an error, so a final line that was cut short is caught.
    if (end == std::string::npos) return false;
    const std::string line = bytes.substr(start, end - start);
    // A lone CR or LF stays inside the piece that find cut out. "a\nb\r\n" is cut at index 3, and
    // the piece "a\nb" is refused here.
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) return false;
    lines->push_back(line);
    start = end + 2;
  }
  return true;
}

// The same for a UTF-16 little-endian file: FF FE first, then lines ending in CR LF.
bool wide_lines(const std::string& bytes, std::vector<std::u16string>* lines) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0 || bytes.size() % 2 != 0) return false;
  std::u16string units;
  // Starts behind the mark and joins two bytes, low one first: E5 65 becomes 0x65E5. Without the
  // casts to unsigned char, a byte above 0x7F could be negative and set all the higher bits of the
  // unit.
  for (size_t i = 2; i < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  size_t start = 0;
  while (start < units.size()) {
    const size_t end = units.find(u"\r\n", start);
    if (end == std::u16string::npos) return false;
    const std::u16string line = units.substr(start, end - start);
    // Besides stray line ends, this refuses a second byte order mark, which would get into a line
    // if an append wrote the mark again.
    if (line.find(u'\n') != std::u16string::npos || line.find(u'\r') != std::u16string::npos ||
        line.find(u'\xFEFF') != std::u16string::npos)
      return false;
    lines->push_back(line);
    start = end + 2;
  }
  return true;
}

// Turns the terminated text into the string type that wide_lines delivers, so that has_stamp gets
// both arguments in one type.
std::u16string as_u16(const WCHAR* text) {
  std::u16string out;
  for (const WCHAR* p = text; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

// A fresh folder named by QZ_JOURNAL_PATH (not created yet) below a root that
// is removed afterwards.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number separates test programs that run at the same time, and the counter
    // separates the tests within one program.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("qzjournal_" + std::to_string(
#ifdef _WIN32
                                GetCurrentProcessId()
#else
                                getpid()
#endif
                                    ) +
             "_" + std::to_string(++counter));
    fs::create_directories(root_);
    // Only the root exists at this point. Both levels below it are left for the journal to create,
    // which several tests check.
    folder_ = root_ / "logs" / "app";
    journal_path_.reset(new EnvOverride("QZ_JOURNAL_PATH", folder_.string().c_str()));
  }
  void TearDown() override {
    // The override ends before the folder it names is removed.
    journal_path_.reset();
    std::error_code ignored;
    // With the error_code argument a failed removal is ignored instead of throwing out of
    // TearDown.
    fs::remove_all(root_, ignored);
  }

  fs::path root_, folder_;
  // Held by pointer because the override can only be made once SetUp knows the folder, and must
  // end in TearDown rather than with the object.
  std::unique_ptr<EnvOverride> journal_path_;
};

TEST_F(JournalTest, NarrowLineInShiftJisCreatesTheFolders) {
  ASSERT_FALSE(fs::exists(root_ / "logs"));
  EXPECT_EQ(QZ_JournalOutA("app.log", "start", 64, 0, '/'), 1);
  const std::string bytes = read_bytes(folder_ / "app.log");
  std::vector<std::string> lines;
  ASSERT_TRUE(narrow_lines(bytes, &lines)) << bytes;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(has_stamp(lines[0], '/', std::string("start")));
}

TEST_F(JournalTest, WideLineCreatesTheFoldersToo) {
  const fs::path folder = root_ / "wide" / "app";
  // Lies over the fixture's override until the end of this test, so the wide call starts from
  // folders that do not exist either.
  EnvOverride journal_path("QZ_JOURNAL_PATH", folder.string().c_str());
  EXPECT_EQ(QZ_JournalOutW(WIDE("app.log"), WIDE("start"), 64, 1, WCHAR('/')), 1);
  std::vector<std::u16string> lines;
  ASSERT_TRUE(wide_lines(read_bytes(folder / "app.log"), &lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(has_stamp(lines[0], '/', std::u16string(u"start")));
}

TEST_F(JournalTest, TenCallsGiveTenLinesInEitherEncoding) {
  struct Case {
    const char* what;
    const char* file;
    DWORD encoding;
    bool wide_call;
  } cases[] = {
      {"A into Shift-JIS", "a0.log", 0, false},
      {"W into Shift-JIS", "w0.log", 0, true},
      {"A into UTF-16", "a1.log", 1, false},
      {"W into UTF-16", "w1.log", 1, true},
  };
  // The four cases cross the two calls with the two file encodings. Each has a file of its own, so
  // the ten lines counted belong to a single pairing.
  for (const Case& c : cases) {
    for (int i = 0; i < 10; ++i) {
      const std::string message = "line " + std::to_string(i);
      // Widening character by character is enough because the messages and file names are plain
      // ASCII.
      const qztest::wstring wide_message(message.begin(), message.end());
      const qztest::wstring wide_file(c.file, c.file + std::strlen(c.file));
      const int written = c.wide_call ? QZ_JournalOutW(wide_file.c_str(), wide_message.c_str(), 64, c.encoding, WCHAR('-'))
                                      : QZ_JournalOutA(c.file, message.c_str(), 64, c.encoding, '-');
      ASSERT_EQ(written, 1) << c.what << " call " << i;
    }
    const std::string bytes = read_bytes(folder_ / c.file);
    if (c.encoding == 0) {
      std::vector<std::string> lines;
      ASSERT_TRUE(narrow_lines(bytes, &lines)) << c.what;
      ASSERT_EQ(lines.size(), 10u) << c.what;
      // The number in each message also proves the order: line i has to come from call i.
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(has_stamp(lines[i], '-', "line " + std::to_string(i))) << c.what;
    } else {
      std::vector<std::u16string> lines;
      ASSERT_TRUE(wide_lines(bytes, &lines)) << c.what << ": the mark only at the start, CR LF on every line";
      ASSERT_EQ(lines.size(), 10u) << c.what;
      for (int i = 0; i < 10; ++i) {
        const std::string m = "line " + std::to_string(i);
        EXPECT_TRUE(has_stamp(lines[i], '-', std::u16string(m.begin(), m.end()))) << c.what;
      }
    }
  }
}

// Short and long lines alike (the line is formed in a buffer of its own size),
// each with capacity exactly its length plus the terminator, and one less.
TEST_F(JournalTest, LinesOfAnyLengthAreWrittenWhole) {
  // With the stamp and the terminator, 489, 490 and 491 give capacities of 512, 513 and 514.
  // Length 0 gives a line that consists of the stamp alone.
  for (const size_t length : {size_t(0), size_t(489), size_t(490), size_t(491), size_t(5000)}) {
    std::string message(length, 'm');
    // The different last character shows that the real end of the message arrived and not just
    // enough of its repeated letter.
    if (length > 0) message.back() = 'z';
    const qztest::wstring wide_message(message.begin(), message.end());
    // 22 units of stamp, the message and one terminator.
    const DWORD capacity = static_cast<DWORD>(length + 23);
    const std::string file = "long" + std::to_string(length) + ".log";
    const qztest::wstring wide_file(file.begin(), file.end());
    // These refused calls go first and use the same file name. Had either of them written
    // something, the count of two lines below would not hold.
    EXPECT_EQ(QZ_JournalOutA(file.c_str(), message.c_str(), capacity - 1, 0, '/'), 0) << length;
    EXPECT_EQ(QZ_JournalOutW(wide_file.c_str(), wide_message.c_str(), capacity - 1, 0, WCHAR('/')), 0) << length;
    ASSERT_EQ(QZ_JournalOutA(file.c_str(), message.c_str(), capacity, 0, '/'), 1) << length;
    ASSERT_EQ(QZ_JournalOutW(wide_file.c_str(), wide_message.c_str(), capacity, 0, WCHAR('/')), 1) << length;
    std::vector<std::string> lines;
    ASSERT_TRUE(narrow_lines(read_bytes(folder_ / file), &lines)) << length;
    // One line comes from the narrow call and one from the wide call; both go into the same
    // Shift-JIS file and must look alike.
    ASSERT_EQ(lines.size(), 2u) << length;
    for (const std::string& line : lines) EXPECT_TRUE(has_stamp(line, '/', message)) << length;
  }
}

TEST_F(JournalTest, JapaneseMessagesAreConvertedToTheFileEncoding) {
  // 日本語 in Shift-JIS and in UTF-16.
  const char* narrow = "\x93\xFA\x96\x7B\x8C\xEA";
  const WCHAR* wide = WIDE("\u65E5\u672C\u8A9E");
  // The encodings are crossed on purpose: narrow text goes into a UTF-16 file and wide text into a
  // Shift-JIS file, so neither call can pass its message through unchanged. The same three
  // characters take 3 units in the first file and 6 bytes in the second.
  ASSERT_EQ(QZ_JournalOutA("a.log", narrow, 64, 1, '/'), 1);
  ASSERT_EQ(QZ_JournalOutW(WIDE("w.log"), wide, 64, 0, WCHAR('/')), 1);
  std::vector<std::u16string> wide_lines_read;
  ASSERT_TRUE(wide_lines(read_bytes(folder_ / "a.log"), &wide_lines_read));
  ASSERT_EQ(wide_lines_read.size(), 1u);
  EXPECT_TRUE(has_stamp(wide_lines_read[0], '/', as_u16(wide)));
  std::vector<std::string> narrow_lines_read;
  ASSERT_TRUE(narrow_lines(read_bytes(folder_ / "w.log"), &narrow_lines_read));
  ASSERT_EQ(narrow_lines_read.size(), 1u);
  EXPECT_TRUE(has_stamp(narrow_lines_read[0], '/', std::string(narrow)));
}

TEST_F(JournalTest, NameWithASubfolderCreatesIt) {
  // The backslash separates folders on Linux too, although the file system there treats it as an
  // ordinary character. The check looks for a real folder named 2011.
  EXPECT_EQ(QZ_JournalOutA("2011\\app.log", "x", 64, 0, '/'), 1);
  EXPECT_TRUE(fs::exists(folder_ / "2011" / "app.log"));
  EXPECT_EQ(QZ_JournalOutW(WIDE("2012\\app.log"), WIDE("x"), 64, 1, WCHAR('/')), 1);
  EXPECT_TRUE(fs::exists(folder_ / "2012" / "app.log"));
}

TEST_F(JournalTest, CapacityBoundsTheLine) {
  // "start" is 5 characters: the line with its terminator needs 28.
  struct Case {
    DWORD capacity;
    int result;
  } cases[] = {{28, 1}, {27, 0}, {0, 0}, {0xFFFFFFFFu, 1}};
  // 28 is 22 for the stamp, 5 for "start" and 1 for the terminator, and 27 is one too few. The
  // largest DWORD must count as a huge capacity; taken as a signed number it would be -1.
  for (const Case& c : cases) {
    // A file for each capacity, so its existence speaks for that case alone. Where the line fits,
    // the two calls write different encodings into it, which is why only its existence is checked
    // and not its content.
    const std::string name = "cap" + std::to_string(c.capacity) + ".log";
    const qztest::wstring wide_name(name.begin(), name.end());
    EXPECT_EQ(QZ_JournalOutA(name.c_str(), "start", c.capacity, 0, '/'), c.result) << c.capacity;
    EXPECT_EQ(QZ_JournalOutW(wide_name.c_str(), WIDE("start"), c.capacity, 1, WCHAR('/')), c.result) << c.capacity;
    // A line that does not fit writes nothing: not even the file or its mark.
    EXPECT_EQ(fs::exists(folder_ / name), c.result == 1) << c.capacity;
  }
}

TEST_F(JournalTest, EmptyJournalPathFallsBackToTemp) {
  const fs::path temp = root_ / "temp";
  fs::create_directories(temp);
  // Points TEMP below the root, so the files that fall back to it are removed with the rest.
  EnvOverride temp_variable("TEMP", temp.string().c_str());
  struct Case {
    const char* what;
    const char* value;
  } cases[] = {{"empty", ""}, {"unset", nullptr}};
  for (const Case& c : cases) {
    EnvOverride journal_path("QZ_JOURNAL_PATH", c.value);
    const std::string name = std::string(c.what) + ".log";
    // The prefix gives the wide call its own file; otherwise the file made by the narrow call
    // would satisfy its check.
    const qztest::wstring wide_name = qztest::wstring(WIDE("w_")) + qztest::wstring(name.begin(), name.end());
    EXPECT_EQ(QZ_JournalOutA(name.c_str(), "x", 64, 0, '/'), 1) << c.what;
    EXPECT_TRUE(fs::exists(temp / name)) << c.what;
    EXPECT_EQ(QZ_JournalOutW(wide_name.c_str(), WIDE("x"), 64, 1, WCHAR('/')), 1) << c.what;
    EXPECT_TRUE(fs::exists(temp / ("w_" + name))) << c.what;
  }
}

#ifndef _WIN32
// Linux: with neither variable set, the journal goes to TMPDIR (then /tmp), not
// to the root folder.
TEST_F(JournalTest, WithoutBothVariablesTheJournalGoesToTmpdir) {
  // A null value stands for a variable that is not set. All three overrides stay in force until
  // the call and the check are done.
  EnvOverride journal_path("QZ_JOURNAL_PATH", nullptr);
  EnvOverride temp("TEMP", nullptr);
  EnvOverride tmpdir("TMPDIR", root_.string().c_str());
  EXPECT_EQ(QZ_JournalOutA("fallback.log", "x", 64, 0, '/'), 1);
  EXPECT_TRUE(fs::exists(root_ / "fallback.log"));
}
#endif

TEST_F(JournalTest, TooLongFolderOrPathWritesNothing) {
  // TEMP names an existing folder, so a journal that wrongly fell back to it would succeed and
  // leave a file for the is_empty check to find.
  const fs::path temp = root_ / "temp";
  fs::create_directories(temp);
  EnvOverride temp_variable("TEMP", temp.string().c_str());
  const std::string long_folder = (root_ / std::string(280, 'f')).string();
  {
    EnvOverride journal_path("QZ_JOURNAL_PATH", long_folder.c_str());
    EXPECT_EQ(QZ_JournalOutA("x.log", "x", 64, 0, '/'), 0);
    EXPECT_EQ(QZ_JournalOutW(WIDE("x.log"), WIDE("x"), 64, 0, WCHAR('/')), 0);
  }
  // The path of folder, backslash and name reaches 260 characters.
  const std::string name(260 - folder_.string().size() - 1, 'n');
  const qztest::wstring wide_name(name.begin(), name.end());
  EXPECT_EQ(QZ_JournalOutA(name.c_str(), "x", 64, 0, '/'), 0);
  EXPECT_EQ(QZ_JournalOutW(wide_name.c_str(), WIDE("x"), 64, 0, WCHAR('/')), 0);
  EXPECT_TRUE(fs::is_empty(temp)) << "a refused folder must not fall back to TEMP";
  // The length has to be judged before folders are created, or the refused calls would leave the
  // folder behind.
  EXPECT_FALSE(fs::exists(folder_));
  // One character less fits.
  const std::string fitting = name.substr(1);
  const qztest::wstring wide_fitting(fitting.begin(), fitting.end());
  EXPECT_EQ(QZ_JournalOutA(fitting.c_str(), "x", 64, 0, '/'), 1);
  EXPECT_EQ(QZ_JournalOutW(wide_fitting.c_str(), WIDE("x"), 64, 0, WCHAR('/')), 1);
  std::vector<std::string> lines;
  ASSERT_TRUE(narrow_lines(read_bytes(folder_ / fitting), &lines));
  EXPECT_EQ(lines.size(), 2u);
}

// Writers at the same instant meet the journal's exclusive open; each tries
// again for a moment, so that no line is refused and every line is whole.
TEST_F(JournalTest, WritersAtTheSameInstantAllGetTheirLinesIn) {
  constexpr int kWriters = 4;
  constexpr int kLines = 100;
  for (const DWORD encoding : {DWORD(0), DWORD(1)}) {
    const std::string name = "busy" + std::to_string(encoding) + ".log";
    // Creates the file, and in UTF-16 its mark, before the threads start, so that they compete
    // only in appending.
    ASSERT_EQ(QZ_JournalOutA(name.c_str(), "first", 64, encoding, '/'), 1);
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      // Takes w by value because the loop goes on changing it. The other variables are taken by
      // reference, which holds because the threads are joined before this round of the outer loop
      // ends.
      writers.emplace_back([&, w] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLines; ++i) {
          const std::string message = "w" + std::to_string(w) + " l" + std::to_string(i);
          if (QZ_JournalOutA(name.c_str(), message.c_str(), 64, encoding, '/') != 1) ++refused;
        }
      });
    }
    // The writers spin until this is set, so the first ones do not finish before the last one has
    // been started.
    go = true;
    // All writers must be done before the counter and the file are read.
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(refused, 0) << "encoding " << encoding;
    const std::string bytes = read_bytes(folder_ / name);
    size_t lines = 0;
    if (encoding == 0) {
      std::vector<std::string> read;
      ASSERT_TRUE(narrow_lines(bytes, &read));
      // The stamp has its own " > " at position 19, so the search starts behind it. The messages
      // contain none, and a second one would mean that two lines had run together.
      for (const std::string& line : read) EXPECT_EQ(line.find(" > ", 22), std::string::npos) << line;
      lines = read.size();
    } else {
      std::vector<std::u16string> read;
      ASSERT_TRUE(wide_lines(bytes, &read));
      lines = read.size();
    }
    // The first line and 4 times 100 more make 401. Taking off the refused calls keeps this check
    // separate from the one above: it finds lines that were reported as written but are not there.
    EXPECT_EQ(lines, 1u + kWriters * kLines - static_cast<size_t>(refused)) << "encoding " << encoding;
  }
}

// A handle that keeps the file longer than the journal's short retry still
// makes the call fail, soon.
TEST_F(JournalTest, AViewerThatKeepsTheFileStillMakesTheCallFailSoon) {
  ASSERT_EQ(QZ_JournalOutA("viewed.log", "first", 64, 0, '/'), 1);
  const std::string path = (folder_ / "viewed.log").string();
  // This handle stays open across the timed call, so no retry can succeed.
  QZ_TEXTFILE* viewer = QZ_TextFileOpenA(path.c_str(), "r", 0);
  ASSERT_NE(viewer, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_JournalOutA("viewed.log", "second", 64, 0, '/'), 0);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the call did not give up at the first refusal, the upper one that
  // it does not keep its caller waiting.
  EXPECT_GE(took, 90) << "the open is tried again for a moment";
  EXPECT_LT(took, 2000);
  QZ_TextFileClose(viewer);
}

TEST_F(JournalTest, AJournalHeldOpenElsewhereIsNotWritten) {
  ASSERT_EQ(QZ_JournalOutA("held.log", "first", 64, 0, '/'), 1);
  const fs::path path = folder_ / "held.log";
  // The reference for both rounds: neither the refused calls nor opening and closing the file in
  // append mode may change a byte.
  const std::string before = read_bytes(path);
  const std::string narrow_path = path.string();
  struct Case {
    const char* what;
    const char* mode;
  } cases[] = {{"held for reading", "r"}, {"held for writing", "a"}};
  for (const Case& c : cases) {
    QZ_TEXTFILE* held = QZ_TextFileOpenA(narrow_path.c_str(), c.mode, 0);
    ASSERT_NE(held, nullptr) << c.what;
    EXPECT_EQ(QZ_JournalOutA("held.log", "second", 64, 0, '/'), 0) << c.what;
    EXPECT_EQ(QZ_JournalOutW(WIDE("held.log"), WIDE("second"), 64, 0, WCHAR('/')), 0) << c.what;
    QZ_TextFileClose(held);
    EXPECT_EQ(read_bytes(path), before) << c.what;
  }
  // Shows that the refusals came from the open handles and left nothing behind that blocks the
  // file.
  EXPECT_EQ(QZ_JournalOutA("held.log", "third", 64, 0, '/'), 1);
}

// A line the file never took is a failure, even when the stream had buffered
// it: the device that is always full (seen through Wine's drive Z: on Windows).
TEST_F(JournalTest, ALineThatCannotBeWrittenReturnsZero) {
#ifdef _WIN32
  const std::string devices = "Z:\\dev";
#else
  const std::string devices = "/dev";
#endif
  const std::string full = devices + "\\full";
  EnvOverride journal_path("QZ_JOURNAL_PATH", devices.c_str());
  struct Case {
    const char* what;
    DWORD encoding;
    bool wide_call;
  } cases[] = {
      {"A into Shift-JIS", 0, false},
      {"W into Shift-JIS", 0, true},
      {"A into UTF-16", 1, false},
      {"W into UTF-16", 1, true},
  };
  int tried = 0;
  for (const Case& c : cases) {
    // Only where the device opens does the journal get as far as the write.
    QZ_TEXTFILE* probe = QZ_TextFileOpenA(full.c_str(), "a", c.encoding);
    // If the device does not open, the journal would return 0 for that reason alone and the case
    // would say nothing about a failed write.
    if (probe == nullptr) continue;
    QZ_TextFileClose(probe);
    ++tried;
    const int written = c.wide_call ? QZ_JournalOutW(WIDE("full"), WIDE("lost"), 64, c.encoding, WCHAR('/'))
                                    : QZ_JournalOutA("full", "lost", 64, c.encoding, '/');
    EXPECT_EQ(written, 0) << c.what;
  }
  // Without a single case tried the test would pass having checked nothing, so it is reported as
  // skipped.
  if (tried == 0) GTEST_SKIP() << "no always-full device opens at " << full;
}

#ifndef _WIN32
// Linux: a line that meets a full disk is refused and cut back out of the
// file, which is left as it was (a file the call created stays empty); once
// there is room the next line follows the earlier ones directly.
TEST(JournalFullDisk, ARefusedLineLeavesTheFileAsItWas) {
  // The function collects its findings as text and returns them; an empty text means success. Its
  // return type is written out because it returns both literals and a string.
  const qztest::SmallDiskOutcome outcome = qztest::run_on_small_disk(64, [](const fs::path& disk) -> std::string {
    EnvOverride journal_path("QZ_JOURNAL_PATH", disk.string().c_str());
    std::string failures;
    // The stamped line takes 6,024 bytes in Shift-JIS with its line end and twice that in UTF-16,
    // more than the space left in the journal's last page. The capacity of 7000 is ample, so only
    // the disk can be the cause of the refusal.
    const std::string long_message(6000, 'm');
    const qztest::wstring wide_message(long_message.begin(), long_message.end());
    for (const DWORD encoding : {DWORD(0), DWORD(1)}) {
      const std::string name = "full" + std::to_string(encoding) + ".log";
      const std::string fresh = "fresh" + std::to_string(encoding) + ".log";
      const qztest::wstring wide_fresh(fresh.begin(), fresh.end());
      if (QZ_JournalOutA(name.c_str(), "first", 64, encoding, '/') != 1) return "the first line failed";
      // Taken after the first line succeeded and before the disk is filled; the refused line must
      // bring the file back to exactly these bytes.
      const std::string before = read_bytes(disk / name);
      // Full, but for the rest of the journal's last page (some 4,000 bytes).
      if (!qztest::fill_disk_leaving(disk, 0)) return "the disk could not be filled";
      const std::string what = " (encoding " + std::to_string(encoding) + ")";
      if (QZ_JournalOutA(name.c_str(), long_message.c_str(), 7000, encoding, '/') != 0)
        failures += "a line too long for the disk was reported written" + what + "; ";
      if (read_bytes(disk / name) != before) failures += "the refused line left bytes behind" + what + "; ";
      if (QZ_JournalOutW(wide_fresh.c_str(), wide_message.c_str(), 7000, encoding, WCHAR('/')) != 0)
        failures += "a line too long for the disk was reported written to a new file" + what + "; ";
      std::error_code error;
      // The new file may be absent or empty. If its size cannot be read, file_size returns the
      // largest value, which counts as not empty.
      if (fs::exists(disk / fresh) && fs::file_size(disk / fresh, error) != 0)
        failures += "the new file is not empty" + what + "; ";
      // Makes room again, so the calls below must succeed.
      fs::remove(disk / "filler");
      // The second call meets the file that the refused line may have left empty. In UTF-16 it
      // still has to put the mark first, or wide_lines refuses the file below.
      if (QZ_JournalOutA(name.c_str(), "third", 64, encoding, '/') != 1 ||
          QZ_JournalOutA(fresh.c_str(), "again", 64, encoding, '/') != 1)
        failures += "a line after freeing space failed" + what + "; ";
      const std::string bytes = read_bytes(disk / name);
      const std::string again = read_bytes(disk / fresh);
      if (encoding == 0) {
        std::vector<std::string> lines, fresh_lines;
        // The order matters: the count is tested before lines[1] is read.
        if (!narrow_lines(bytes, &lines) || lines.size() != 2 || !has_stamp(lines[1], '/', std::string("third")) ||
            !narrow_lines(again, &fresh_lines) || fresh_lines.size() != 1)
          failures += "the lines are not whole" + what + ": " + bytes.substr(0, 80) + "; ";
      } else {
        std::vector<std::u16string> lines, fresh_lines;
        if (!wide_lines(bytes, &lines) || lines.size() != 2 || !has_stamp(lines[1], '/', std::u16string(u"third")) ||
            !wide_lines(again, &fresh_lines) || fresh_lines.size() != 1)
          failures += "the lines are not whole, or the mark is missing" + what + "; ";
      }
      // Clears the disk so that the second encoding starts with the same room as the first.
      fs::remove(disk / name);
      fs::remove(disk / fresh);
    }
    return failures;
  });
  // A system that offers no small disk skips the test instead of failing it.
  if (!outcome.ran) GTEST_SKIP() << "no small disk here: " << outcome.message;
  EXPECT_EQ(outcome.message, "");
}
#endif

TEST_F(JournalTest, NullArgumentsWriteNothing) {
  EXPECT_EQ(QZ_JournalOutA(nullptr, "x", 64, 0, '/'), 0);
  EXPECT_EQ(QZ_JournalOutA("n.log", nullptr, 64, 0, '/'), 0);
  EXPECT_EQ(QZ_JournalOutW(nullptr, WIDE("x"), 64, 0, WCHAR('/')), 0);
  EXPECT_EQ(QZ_JournalOutW(WIDE("n.log"), nullptr, 64, 0, WCHAR('/')), 0);
  // The arguments have to be checked before any folder is created, since even a refused call would
  // otherwise leave one behind.
  EXPECT_FALSE(fs::exists(folder_));
}

}  // namespace
