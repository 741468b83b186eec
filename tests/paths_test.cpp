// Paths and the command line: path pieces, multi-selection buffers, argument
// lists, the Windows-rules splitter and its quoting, the process's own command line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/allocator.h"
#include "frame/strlist.h"
#include "platform/command_line.h"
#include "runtime/command_line.h"
#include "test_support.h"

namespace {

using qztest::GuardedBuffer;
// Text is an alias template, so C cannot be deduced through a nested use such as a braced list.
// That is why many calls below name the width explicitly, as in text<C>(...).
template <class C>
using Text = std::basic_string<C>;

// An ASCII text in either width; '|' stands for a terminator (selection buffers).
template <class C>
Text<C> text(const char* ascii, bool bars = false) {
  Text<C> out;
  // The input ends at its first zero byte, so a bar is the only way to place a terminator inside
  // the result. The cast through unsigned char keeps a byte such as 0xB1 from becoming 0xFFB1 in a
  // wide text.
  for (const char* p = ascii; *p; ++p)
    out += (bars && *p == '|') ? C(0) : C(static_cast<unsigned char>(*p));
  return out;
}

// A narrow text as printable hex, a wide one as UTF-8, for messages.
std::string show(const char* t) { return qztest::hex(t); }
std::string show(const WCHAR* t) { return qztest::utf8(t); }

// Bars are not translated here, so a '|' in an expected entry stays a plain character.
template <class C>
std::vector<Text<C>> texts(const std::vector<const char*>& ascii) {
  std::vector<Text<C>> out;
  for (const char* a : ascii) out.push_back(text<C>(a));
  return out;
}

// Copies every entry into a string of its own, so the result stays valid after the list is
// deleted. A count of 0 never touches items, which may then be null.
template <class C>
std::vector<Text<C>> entries(const qz::StrListOf<C>& list) {
  std::vector<Text<C>> out;
  for (int i = 0; i < list.count; ++i) out.push_back(list.items[i]);
  return out;
}

// The exports of each width, so that one test body checks both.
template <class C>
struct Api;
// The two specializations must keep the same member names, because the typed tests reach the
// exports only through TestFixture::A. The primary template is left undefined, so a third width
// fails to compile instead of picking wrong functions.
template <>
struct Api<char> {
  static constexpr auto drive_number = QZ_GetDriveNumberA;
  static constexpr auto drive_name = QZ_GetDriveNameA;
  static constexpr auto directory_name = QZ_GetDirectoryNameA;
  static constexpr auto file_name = QZ_GetFileNameA;
  static constexpr auto file_ext = QZ_GetFileExtA;
  static constexpr auto not_ext_path = QZ_GetNotExtPathA;
  static constexpr auto split_path = QZ_SplitPathA;
  static constexpr auto select_count = QZ_GetComnSelectFileCountA;
  static constexpr auto select_files = QZ_GetComnSelectFilesA;
  static constexpr auto cmdline_list = QZ_CmdLineListA;
  static constexpr auto get_cmdline = QZ_GetCmdLineA;
  static constexpr auto command = QZ_GetCommandA;
  static constexpr auto command_directory = QZ_GetCommandDirectoryA;
  static constexpr auto parameters = QZ_GetCmdLineParamA;
  static constexpr auto split_arg = QZ_SplitArgA;
  static constexpr auto delete_list = QZ_DeleteStrListA;
};
template <>
struct Api<WCHAR> {
  static constexpr auto drive_number = QZ_GetDriveNumberW;
  static constexpr auto drive_name = QZ_GetDriveNameW;
  static constexpr auto directory_name = QZ_GetDirectoryNameW;
  static constexpr auto file_name = QZ_GetFileNameW;
  static constexpr auto file_ext = QZ_GetFileExtW;
  static constexpr auto not_ext_path = QZ_GetNotExtPathW;
  static constexpr auto split_path = QZ_SplitPathW;
  static constexpr auto select_count = QZ_GetComnSelectFileCountW;
  static constexpr auto select_files = QZ_GetComnSelectFilesW;
  static constexpr auto cmdline_list = QZ_CmdLineListW;
  static constexpr auto get_cmdline = QZ_GetCmdLineW;
  static constexpr auto command = QZ_GetCommandW;
  static constexpr auto command_directory = QZ_GetCommandDirectoryW;
  static constexpr auto parameters = QZ_GetCmdLineParamW;
  static constexpr auto split_arg = QZ_SplitArgW;
  static constexpr auto delete_list = QZ_DeleteStrListW;
};

// Runs each typed test between two readings of the library's live block count, so a list that is
// not deleted fails the test that made it. Plain TEST cases do not use this fixture and get no
// such check.
template <class C>
class PathsTest : public ::testing::Test {
 protected:
  using A = Api<C>;
  // A starting count is kept instead of expecting zero, so blocks that were already live before
  // the test do not count as leaks.
  void SetUp() override { blocks_before_ = qz::test_hooks::live_blocks(); }
  void TearDown() override {
    // Disarms a failure that the test set up but did not use up. Otherwise it could strike an
    // allocation of the next test.
    qz::test_hooks::fail_allocation(0);
    EXPECT_EQ(qz::test_hooks::live_blocks(), blocks_before_) << "blocks leaked";
  }
  long blocks_before_ = 0;
};
using CharTypes = ::testing::Types<char, WCHAR>;
// Each TYPED_TEST below is built and run twice, once with C as char and once as WCHAR, so its body
// must compile for both.
TYPED_TEST_SUITE(PathsTest, CharTypes);

// ---- Drive number and drive name -----------------------------------------

TYPED_TEST(PathsTest, DriveNumber) {
  using C = TypeParam;
  struct Case {
    const char* path;
    int number;
  };
  // The number is the upper-cased first character minus 0x40, provided the second character is a
  // colon: 'c' becomes 0x43 and gives 3, '@' gives 0, '1' (0x31) gives -15 and ':' gives -6. The
  // first character is not checked to be a letter. Without a colon in second place the result is
  // -1, as for "C;\x" and "CC:".
  const Case cases[] = {
      {"c:\\x", 3}, {"C:\\x", 3},  {"a:", 1},   {"Z:", 26},      {"z:\\", 26},
      {"C", -1},    {"\\\\server\\share", -1},  {"data", -1},    {"", -1},
      {"@:", 0},    {"1:x", -15},  {"::", -6},  {"C;\\x", -1},   {"CC:", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TestFixture::A::drive_number(text<C>(c.path).c_str()), c.number) << c.path;
  }
  EXPECT_EQ(TestFixture::A::drive_number(nullptr), -1);
  // Only the first character counts: a path far longer than 260 still has its drive.
  const Text<C> long_path = text<C>("d:\\") + Text<C>(400, C('x'));
  EXPECT_EQ(TestFixture::A::drive_number(long_path.c_str()), 4);
}

TEST(DriveNumber, NarrowByteCountsAsSignedWideUnitAsUnsigned) {
  // As a signed byte 0xB1 is -79, and -79 - 64 is -143. The wide unit 0xB1 is 177, and 177 - 64 is
  // 113. Reading the narrow character as unsigned would make both widths agree and break this
  // result.
  EXPECT_EQ(QZ_GetDriveNumberA("\xB1:"), -143);
  const WCHAR wide[] = {WCHAR(0xB1), WCHAR(':'), 0};
  EXPECT_EQ(QZ_GetDriveNumberW(wide), 113);
  // Upper-casing touches the ASCII letters only.
  const WCHAR latin[] = {WCHAR(0xE4), WCHAR(':'), 0};
  // Folding 0xE4 to its capital 0xC4 would give 132; left alone it gives 164.
  EXPECT_EQ(QZ_GetDriveNumberW(latin), 0xE4 - 0x40);
}

TYPED_TEST(PathsTest, DriveName) {
  using C = TypeParam;
  struct Case {
    const char* path;
    int capacity;
    const char* name;
    int result;
  };
  // The drive is all text before the first colon outside quotes, and the result is its length
  // without the terminator. No such colon gives -1, as for a share path or an empty text. A result
  // of 0 has two meanings: the drive is empty (":x"), or it does not fit. "abcd" needs 5 units, so
  // capacity 5 returns 4 and capacity 4 returns 0 with an empty buffer.
  const Case cases[] = {
      {"C:\\data\\a.txt", 10, "C", 1},
      {"\\\\server\\share\\a.txt", 10, "", -1},
      {"\"ab\":c", 10, "ab", 2},          // the quotes are not copied
      {"\"a:b\":c", 10, "a:b", 3},        // a colon inside quotes does not end the drive
      {"abc:def:g", 10, "abc", 3},
      {":x", 10, "", 0},
      {"", 10, "", -1},
      {"abcd:x", 5, "abcd", 4},
      {"abcd:x", 4, "", 0},               // does not fit: refused whole
      {"\"ab\"cd:x", 4, "", 0},           // quotes dropped, still too long for 4
      {"\"ab\"cd:x", 5, "abcd", 4},
  };
  for (const Case& c : cases) {
    // The buffer has exactly the capacity passed to the call, so a terminator written one unit too
    // far shows up in intact().
    GuardedBuffer<C> buffer(c.capacity);
    EXPECT_EQ(TestFixture::A::drive_name(text<C>(c.path).c_str(), buffer.get(), c.capacity), c.result) << c.path;
    EXPECT_EQ(Text<C>(buffer.get()), text<C>(c.name)) << c.path;
    EXPECT_TRUE(buffer.intact()) << c.path;
  }
  // A null path still terminates the output, so a caller that ignores the -1 reads an empty text.
  GuardedBuffer<C> buffer(8);
  EXPECT_EQ(TestFixture::A::drive_name(nullptr, buffer.get(), 8), -1);
  EXPECT_EQ(buffer[0], C(0));
}

// ---- Folder, file name, extension, path without extension ----------------

struct PieceCase {
  const char* path;
  // Text before the last backslash, without that backslash. Only the backslash separates:
  // "C:\x/y.txt" has the folder "C:". A drive without a backslash, as in "C:a.txt", gives no
  // folder.
  const char* directory;
  // Starts after the last backslash, or after the colon when there is no backslash, and so is
  // empty for "C:" and for a path that ends in a backslash.
  const char* file;
  // Text after the last dot of the whole path, not of the file name alone. A dot in a folder name
  // therefore counts: "C:\old.d\readme" yields "d\readme".
  const char* extension;
  // Text before that same last dot. It is empty both when there is no dot ("C:\data\readme") and
  // when the dot comes first (".profile"), so an empty result does not mean the path was empty.
  const char* without_extension;
};

// Shared by both widths (ASCII); the narrow table below adds double-byte paths.
const PieceCase kPieceCases[] = {
    {"C:\\data\\sub\\a.txt", "C:\\data\\sub", "a.txt", "txt", "C:\\data\\sub\\a"},
    {"C:\\a.txt", "C:", "a.txt", "txt", "C:\\a"},
    {"C:\\data\\", "C:\\data", "", "", ""},
    {"a.txt", "", "a.txt", "txt", "a"},
    {"\\a.txt", "", "a.txt", "txt", "\\a"},
    {"\\\\server\\share\\a.txt", "\\\\server\\share", "a.txt", "txt", "\\\\server\\share\\a"},
    {"C:a.txt", "", "a.txt", "txt", "C:a"},
    {"C:\\x/y.txt", "C:", "x/y.txt", "txt", "C:\\x/y"},
    {"C:\\data\\a.tar.gz", "C:\\data", "a.tar.gz", "gz", "C:\\data\\a.tar"},
    {"C:\\data\\a.", "C:\\data", "a.", "", "C:\\data\\a"},
    {"C:\\data\\readme", "C:\\data", "readme", "", ""},
    {"C:\\old.d\\readme", "C:\\old.d", "readme", "d\\readme", "C:\\old"},
    {".profile", "", ".profile", "profile", ""},
    {"C:", "", "", "", ""},
    {"\\", "", "", "", ""},
};

// Checks the returned length and the text together. A piece that is missing from a non-empty path
// must return 0; the -1 for a null or empty path is tested in NullOrEmptyPath. Callers name C
// explicitly, which lets a plain literal convert to the expected Text.
template <class C, class F>
void expect_piece(F function, const C* path, const Text<C>& expected, const char* what) {
  GuardedBuffer<C> buffer(64);
  // The capacity of 64 exceeds every path given to this helper, so no piece is refused for its
  // size here.
  EXPECT_EQ(function(path, buffer.get(), buffer.capacity()), static_cast<int>(expected.size()))
      << what << " of " << show(path);
  EXPECT_EQ(Text<C>(buffer.get()), expected) << what << " of " << show(path);
  EXPECT_TRUE(buffer.intact());
}

TYPED_TEST(PathsTest, PiecesOfAPath) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // Every row goes through all four functions, so a new row needs all four expected pieces, with
  // "" for one that is absent.
  for (const PieceCase& c : kPieceCases) {
    const Text<C> path = text<C>(c.path);
    expect_piece<C>(A::directory_name, path.c_str(), text<C>(c.directory), "folder");
    expect_piece<C>(A::file_name, path.c_str(), text<C>(c.file), "file name");
    expect_piece<C>(A::file_ext, path.c_str(), text<C>(c.extension), "extension");
    expect_piece<C>(A::not_ext_path, path.c_str(), text<C>(c.without_extension), "without extension");
  }
}

TEST(PathPieces, NarrowNeverCutsADoubleByteCharacter) {
  // 表 is 0x95 0x5C and ソ is 0x83 0x5C: their second byte is the backslash's code.
  const PieceCase cases[] = {
      {"C:\\\x95\x5C\\a.txt", "C:\\\x95\x5C", "a.txt", "txt", "C:\\\x95\x5C\\a"},
      {"C:\\\x83\x5C", "C:", "\x83\x5C", "", ""},
      {"C:\\\x83\x5C\x95\x5C.txt", "C:", "\x83\x5C\x95\x5C.txt", "txt", "C:\\\x83\x5C\x95\x5C"},
      {"\x95\x5C\\\x83\x5C\\\x83\x5C.\x95\x5C", "\x95\x5C\\\x83\x5C", "\x83\x5C.\x95\x5C", "\x95\x5C",
       "\x95\x5C\\\x83\x5C\\\x83\x5C"},
      {"\x83\x5C", "", "\x83\x5C", "", ""},
  };
  // Lengths are in bytes, so ソ alone counts as 2. A scan for the byte 0x5C that ignored lead bytes
  // would split "C:\ソ" after its 0x83 and return an empty file name.
  for (const PieceCase& c : cases) {
    expect_piece<char>(QZ_GetDirectoryNameA, c.path, c.directory, "folder");
    expect_piece<char>(QZ_GetFileNameA, c.path, c.file, "file name");
    expect_piece<char>(QZ_GetFileExtA, c.path, c.extension, "extension");
    expect_piece<char>(QZ_GetNotExtPathA, c.path, c.without_extension, "without extension");
  }
  char buffer[16];
  // The trail byte 0x5C is copied with its lead byte, and the result is 2 bytes for one character.
  EXPECT_EQ(QZ_GetDriveNameA("\x95\x5C:\\x", buffer, 16), 2);
  EXPECT_STREQ(buffer, "\x95\x5C");
}

TEST(PathPieces, WideJapanesePaths) {
  // Here each Japanese character is a single unit, so the extension テキスト has length 4, and no unit
  // can be mistaken for a backslash.
  const WCHAR* path = WIDE("C:\\表\\ソ.テキスト");
  expect_piece<WCHAR>(QZ_GetDirectoryNameW, path, WIDE("C:\\表"), "folder");
  expect_piece<WCHAR>(QZ_GetFileNameW, path, WIDE("ソ.テキスト"), "file name");
  expect_piece<WCHAR>(QZ_GetFileExtW, path, WIDE("テキスト"), "extension");
  expect_piece<WCHAR>(QZ_GetNotExtPathW, path, WIDE("C:\\表\\ソ"), "without extension");
}

TYPED_TEST(PathsTest, NullOrEmptyPath) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  const C empty[1] = {0};
  for (const C* path : {static_cast<const C*>(nullptr), empty}) {
    // The '#' fill tells an untouched buffer from an emptied one; a buffer that began as zeros
    // would pass either way.
    GuardedBuffer<C> buffer(8, C('#'));
    // The folder leaves the buffer as it was; the others leave it empty.
    EXPECT_EQ(A::directory_name(path, buffer.get(), 8), -1);
    EXPECT_EQ(buffer[0], C('#'));
    EXPECT_EQ(A::file_name(path, buffer.get(), 8), -1);
    EXPECT_EQ(buffer[0], C(0));
    // The previous call left a terminator here. Without putting the mark back, the next check
    // would pass even if the function wrote nothing.
    buffer.get()[0] = C('#');
    EXPECT_EQ(A::file_ext(path, buffer.get(), 8), -1);
    EXPECT_EQ(buffer[0], C(0));
    buffer.get()[0] = C('#');
    EXPECT_EQ(A::not_ext_path(path, buffer.get(), 8), -1);
    EXPECT_EQ(buffer[0], C(0));
  }
}

TYPED_TEST(PathsTest, PieceThatDoesNotFitIsRefusedWhole) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  struct Case {
    int (*function)(const C*, C*, int);
    const char* path;
    int capacity;
    const char* piece;
  };
  // A piece fits when its length is below the capacity, which leaves room for the terminator:
  // "abcd.txt" has 8 characters, so 9 is enough and 8 is not. The folder is stricter, since the
  // whole path is measured: "C:\d\a" has 6 characters and is refused at capacity 6, although
  // "C:\d" would need only 5.
  const Case cases[] = {
      {A::file_name, "C:\\d\\abcd.txt", 9, "abcd.txt"},
      {A::file_name, "C:\\d\\abcd.txt", 8, ""},
      {A::file_ext, "a.text", 5, "text"},
      {A::file_ext, "a.text", 4, ""},
      {A::not_ext_path, "abcd.x", 5, "abcd"},
      {A::not_ext_path, "abcd.x", 4, ""},
      // The folder's path itself must be shorter than the capacity.
      {A::directory_name, "C:\\d\\a", 7, "C:\\d"},
      {A::directory_name, "C:\\d\\a", 6, ""},
      {A::file_name, "a", 1, ""},
      {A::file_name, "a", 0, ""},
      {A::directory_name, "C:\\d\\a", 0, ""},
  };
  for (const Case& c : cases) {
    GuardedBuffer<C> buffer(c.capacity);
    // A refused piece is written as "" in the table, so its expected result is 0 and not -1.
    const int expected = static_cast<int>(std::char_traits<char>::length(c.piece));
    EXPECT_EQ(c.function(text<C>(c.path).c_str(), buffer.get(), c.capacity), expected) << c.path << " " << c.capacity;
    // With capacity 0 there is no unit to read, not even a terminator; only the result and the
    // guards can be checked.
    if (c.capacity > 0) EXPECT_EQ(Text<C>(buffer.get()), text<C>(c.piece)) << c.path;
    EXPECT_TRUE(buffer.intact()) << c.path;
  }
}

// ---- All pieces at once ----------------------------------------------------

struct SplitCase {
  const char* path;
  // The first two characters whatever they are, with no test for a colon: "readme" gives "re" and
  // a share path gives its two leading backslashes.
  const char* drive;
  // What lies between those two characters and the last backslash. It keeps its leading backslash
  // but loses the closing one, and is empty when the last backslash stands at position 2 or
  // earlier.
  const char* dir;
  // Ends at the last dot only if that dot lies in the name. For "C:\old.d\readme" the name is all
  // of "readme", while the extension is still "d\readme". Pieces can therefore overlap, and
  // joining them does not always give the path back.
  const char* fname;
  const char* ext;
};

template <class C>
void expect_split(void (*split)(const C*, C*, C*, C*, C*), const C* path, const SplitCase& c) {
  // The split functions take no capacity, so each output must have room for 260 units. The '#'
  // fill shows an output that was not written at all.
  GuardedBuffer<C> drive(260, C('#')), dir(260, C('#')), fname(260, C('#')), ext(260, C('#'));
  split(path, drive.get(), dir.get(), fname.get(), ext.get());
  // c.path only tells whether the path is null, which show() must not be given. The text that is
  // split, and printed, is the separate argument path.
  const std::string at = c.path ? show(path) : "(null)";
  EXPECT_EQ(Text<C>(drive.get()), text<C>(c.drive)) << "drive of " << at;
  EXPECT_EQ(Text<C>(dir.get()), text<C>(c.dir)) << "dir of " << at;
  EXPECT_EQ(Text<C>(fname.get()), text<C>(c.fname)) << "fname of " << at;
  EXPECT_EQ(Text<C>(ext.get()), text<C>(c.ext)) << "ext of " << at;
  EXPECT_TRUE(drive.intact() && dir.intact() && fname.intact() && ext.intact());
}

TYPED_TEST(PathsTest, SplitPath) {
  using C = TypeParam;
  const SplitCase cases[] = {
      {"C:\\data\\sub\\a.txt", "C:", "\\data\\sub", "a", "txt"},
      {"C:\\a.txt", "C:", "", "a", "txt"},
      {"C:\\data\\readme", "C:", "\\data", "readme", ""},
      {"C:\\old.d\\readme", "C:", "\\old.d", "readme", "d\\readme"},
      {"\\\\server\\share\\a.txt", "\\\\", "server\\share", "a", "txt"},
      {"C:\\data\\.profile", "C:", "\\data", "", "profile"},
      {"C:\\", "C:", "", "", ""},
      // The last backslash at position 0 or 1, or none at all: the file name
      // starts after that backslash, else after a colon, else at the start.
      {"\\a.txt", "\\a", "", "a", "txt"},
      {"a\\b.txt", "a\\", "", "b", "txt"},
      {"C:a.txt", "C:", "", "a", "txt"},
      {"a.txt", "a.", "", "a", "txt"},
      {"readme", "re", "", "readme", ""},
      {".profile", ".p", "", "", "profile"},
      {"C", "C", "", "C", ""},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) expect_split<C>(TestFixture::A::split_path, text<C>(c.path).c_str(), c);
  // A null path must still write all four outputs, each as an empty text.
  expect_split<C>(TestFixture::A::split_path, nullptr, {nullptr, "", "", "", ""});
}

TYPED_TEST(PathsTest, SplitPathRefusesPiecesOf260AndMore) {
  using C = TypeParam;
  // Each piece is refused on its own: a name of 259 characters fits, one of 260 does not.
  for (size_t n : {258u, 259u, 260u, 300u}) {
    const std::string name(n, 'n');
    const Text<C> path = text<C>(("C:\\d\\" + name + ".e").c_str());
    // Only the name's length changes, so the other three pieces are expected in full even when the
    // name is refused. The first field is merely non-null here; expect_split prints the real path.
    const SplitCase expected = {"", "C:", "\\d", n < 260 ? name.c_str() : "", "e"};
    expect_split<C>(TestFixture::A::split_path, path.c_str(), expected);
  }
}

TEST(SplitPath, NarrowDoubleBytePaths) {
  const SplitCase cases[] = {
      {"C:\\\x95\x5C\\a.txt", "C:", "\\\x95\x5C", "a", "txt"},
      {"C:\\\x83\x5C\\\x95\x5C.\x83\x5C", "C:", "\\\x83\x5C", "\x95\x5C", "\x83\x5C"},
      {"\x95\x5C\x83\x5C\\a", "\x95\x5C", "\x83\x5C", "a", ""},
      // The drive never takes half of a character: one byte here.
      {"a\x95\x5C\\b.txt", "a", "\x95\x5C", "b", "txt"},
  };
  // In "a表\b.txt" two bytes would end on the lead byte 0x95, so the drive stops after "a" and the
  // folder starts one byte earlier, at 表. In "表ソ\a" the two bytes are exactly one character and
  // are taken whole.
  for (const SplitCase& c : cases) expect_split<char>(QZ_SplitPathA, c.path, c);
}

// ---- Multi-selection buffers -------------------------------------------------

TYPED_TEST(PathsTest, SelectionBuffers) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  struct Case {
    const char* buffer;  // '|' is a terminator
    int size;            // 0: the whole buffer
    // What the counting function returns. It is given no size, so this value does not change in
    // the rows that shorten the buffer.
    int count;
    // What the listing function returns, which does depend on the size.
    int listed;
    std::vector<const char*> paths;
  };
  // With two or more names, the first text is a folder and is joined to each name by a backslash,
  // even if it already ends in one: "C:\" and "a.txt" give "C:\\a.txt". "C:\data" has 7 characters
  // with its terminator at 7, so size 8 ends before any name; "a.txt" takes 8 to 12 with its
  // terminator at 13, so size 14 admits one name. A buffer that begins with a terminator is empty,
  // hence -1.
  const Case cases[] = {
      {"C:\\data\\a.txt||", 0, 1, 1, {"C:\\data\\a.txt"}},
      {"C:\\data|a.txt|b.txt||", 0, 2, 2, {"C:\\data\\a.txt", "C:\\data\\b.txt"}},
      {"C:\\|a.txt|b.txt||", 0, 2, 2, {"C:\\\\a.txt", "C:\\\\b.txt"}},
      {"C:\\data|a.txt||", 0, 1, 1, {"C:\\data"}},  // one name: read as the one-file form
      {"C:\\d|x|y|z||", 0, 3, 3, {"C:\\d\\x", "C:\\d\\y", "C:\\d\\z"}},
      // size ends before the first name.
      {"C:\\data|a.txt|b.txt||", 8, 2, 0, {}},
      {"C:\\data|a.txt|b.txt||", 14, 2, 1, {"C:\\data\\a.txt"}},
      {"|a.txt||", 0, -1, -1, {}},
  };
  for (const Case& c : cases) {
    const Text<C> buffer = text<C>(c.buffer, true);
    // size() counts the embedded terminators, unlike a length taken from c_str(), which would stop
    // after the first text.
    const int size = c.size ? c.size : static_cast<int>(buffer.size());
    EXPECT_EQ(A::select_count(buffer.c_str()), c.count) << c.buffer;
    qz::StrListOf<C> list{0, nullptr};
    EXPECT_EQ(A::select_files(buffer.c_str(), size, &list), c.listed) << c.buffer << " size " << size;
    EXPECT_EQ(entries<C>(list), texts<C>(c.paths)) << c.buffer << " size " << size;
    // Also reached by rows that listed nothing, so deleting a list with count 0 and null items has
    // to work.
    A::delete_list(&list);
  }
}

TYPED_TEST(PathsTest, SelectionNullOrEmptyLeavesTheListAlone) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // The count of 7 and the address of a local array serve as marks. The list owns no heap block,
  // so it must not be passed to delete_list.
  C* sentinel[1] = {nullptr};
  qz::StrListOf<C> list{7, sentinel};
  const C empty[2] = {0, 0};
  EXPECT_EQ(A::select_count(nullptr), -1);
  EXPECT_EQ(A::select_count(empty), -1);
  EXPECT_EQ(A::select_files(nullptr, 10, &list), -1);
  EXPECT_EQ(A::select_files(empty, 2, &list), -1);
  EXPECT_EQ(list.count, 7);
  EXPECT_EQ(list.items, sentinel);
}

// A folder of 9 characters, then names of 9 characters each: the terminators
// stand at 9, 19, 29, ... 249, 259, 269.
template <class C>
Text<C> long_selection(int names) {
  Text<C> buffer = text<C>("C:\\folder");
  buffer += C(0);
  for (int i = 0; i < names; ++i) {
    // Starting at 1000 keeps every number at four digits, and so every name at nine characters,
    // which the positions given above rely on.
    buffer += text<C>("name.") + text<C>(std::to_string(1000 + i).c_str());
    buffer += C(0);
  }
  // The second terminator in a row, which ends the selection.
  buffer += C(0);
  return buffer;
}

TYPED_TEST(PathsTest, SelectionWindowOf260Positions) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // 25 names end at 259 at the latest and all count; the 26th ends at 269.
  for (int names : {24, 25, 26, 30}) {
    const Text<C> buffer = long_selection<C>(names);
    // The terminator of name k stands at 9 + 10 * k: 249 for the 24th, 259 for the 25th, 269 for
    // the 26th. The window covers positions 0 to 259, so 25 is the most that can be counted.
    const int counted = names < 25 ? names : 25;
    EXPECT_EQ(A::select_count(buffer.c_str()), counted) << names;
    qz::StrListOf<C> list{0, nullptr};
    EXPECT_EQ(A::select_files(buffer.c_str(), static_cast<int>(buffer.size()), &list), counted);
    // Asserted, not just expected, because the next lines index the list up to counted - 1.
    ASSERT_EQ(list.count, counted);
    EXPECT_EQ(Text<C>(list.items[0]), text<C>("C:\\folder\\name.1000"));
    EXPECT_EQ(Text<C>(list.items[counted - 1]),
              text<C>("C:\\folder\\name.") + text<C>(std::to_string(1000 + counted - 1).c_str()));
    A::delete_list(&list);
  }
}

TYPED_TEST(PathsTest, SelectionOneNameAtTheEdgeOfTheWindow) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // C:\folder (terminator at 9), then one name whose terminator stands at
  // `end`, then either the second terminator or a further name past the window.
  struct Case {
    size_t end;
    bool more_names;
    bool one_file_form;  // the list holds the folder only
  };
  const Case cases[] = {
      {258, false, true},
      {259, false, true},  // the second terminator right after the window still ends the selection
      {259, true, false},  // more names follow: the counted one is joined to the folder
  };
  for (const Case& c : cases) {
    const Text<C> folder = text<C>("C:\\folder");
    // The name starts one past the folder's terminator, at 10. For end 259 it is 259 - 9 - 1 = 249
    // characters, filling 10 to 258.
    const Text<C> name(c.end - folder.size() - 1, C('n'));
    Text<C> buffer = folder + C(0) + name + C(0);
    // The further name starts past the window at 260. It is never counted, but its presence tells
    // a folder with names from the form with a single name.
    if (c.more_names) buffer += text<C>("next") + C(0);
    buffer += C(0);
    EXPECT_EQ(A::select_count(buffer.c_str()), 1) << c.end;
    qz::StrListOf<C> list{0, nullptr};
    EXPECT_EQ(A::select_files(buffer.c_str(), static_cast<int>(buffer.size()), &list), 1) << c.end;
    // The count is 1 in every row, so only the listed text shows which of the two forms was
    // recognized.
    const Text<C> expected = c.one_file_form ? folder : folder + C('\\') + name;
    EXPECT_EQ(entries<C>(list), std::vector<Text<C>>{expected}) << c.end << " " << c.more_names;
    A::delete_list(&list);
  }
}

TYPED_TEST(PathsTest, SelectionFirstTextAtTheEdgeOfTheWindow) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // A full path of 259 characters is one file; of 260 or more it is refused.
  for (size_t length : {259u, 260u, 400u}) {
    // The terminator stands at index length, so 259 is the last length whose terminator lies
    // inside the window. Longer texts give 0, not the -1 kept for null or empty buffers.
    Text<C> buffer = text<C>("C:\\") + Text<C>(length - 3, C('p'));
    buffer += C(0);
    buffer += C(0);
    const int expected = length < 260 ? 1 : 0;
    EXPECT_EQ(A::select_count(buffer.c_str()), expected) << length;
    qz::StrListOf<C> list{0, nullptr};
    EXPECT_EQ(A::select_files(buffer.c_str(), static_cast<int>(buffer.size()), &list), expected);
    EXPECT_EQ(list.count, expected);
    if (expected) EXPECT_EQ(Text<C>(list.items[0]), buffer.substr(0, length));
    A::delete_list(&list);
  }
}

TYPED_TEST(PathsTest, SelectionNeverReadsAtOrPastSize) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // The buffer's block ends right after the last name's terminator: no second
  // terminator follows, and nothing past the block may be read.
  const Text<C> content = text<C>("C:\\d|a|b|", true);
  // A string would add a terminator of its own after the content. The vector holds exactly the 9
  // units, so a read at index 9 leaves the block and a memory checker can report it.
  std::vector<C> exact(content.begin(), content.end());
  qz::StrListOf<C> list{0, nullptr};
  EXPECT_EQ(A::select_files(exact.data(), static_cast<int>(exact.size()), &list), 2);
  EXPECT_EQ(entries<C>(list), texts<C>({"C:\\d\\a", "C:\\d\\b"}));
  A::delete_list(&list);
  // A size that ends inside the first text.
  EXPECT_EQ(A::select_files(exact.data(), 2, &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

TYPED_TEST(PathsTest, SelectionAllocationFailures) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  const Text<C> several = text<C>("C:\\d|a|b|c||", true);
  const Text<C> one = text<C>("C:\\d\\a||", true);
  qz::StrListOf<C> list{0, nullptr};
  // Counting starts anew at each call of the hook, so 1 is the first allocation of the next
  // library call. Failing to get the array gives -1, while failing to get an entry gives 0.
  qz::test_hooks::fail_allocation(1);  // the entry array
  EXPECT_EQ(A::select_files(several.c_str(), 20, &list), -1);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  // Allocation 1 is the array and 2 to 4 are the three entries. When the third entry fails, the
  // first two and the array must be freed again; the fixture's block count would show any that
  // remain.
  for (long nth = 2; nth <= 4; ++nth) {  // each entry
    qz::test_hooks::fail_allocation(nth);
    EXPECT_EQ(A::select_files(several.c_str(), 20, &list), 0) << nth;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
  }
  // The form with a single file allocates in the same order, array first and then its one entry,
  // so 2 fails that entry.
  qz::test_hooks::fail_allocation(2);
  EXPECT_EQ(A::select_files(one.c_str(), 20, &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

// ---- The Windows-rules splitter and its quoting ------------------------------

struct SplitLineCase {
  const char* line;
  std::vector<const char*> arguments;
};

// In the arguments after the program, 2n backslashes before a quote give n backslashes and the
// quote opens or closes; 2n + 1 give n backslashes and a literal quote. Three before a quote thus
// give one backslash and a quote character. Backslashes not followed by a quote stay as they are.
// Two quotes inside a quoted part give one quote and close the part, so "a"" b" splits into a" and
// b. Only blanks and tabs separate; a newline does not.
const SplitLineCase kLines[] = {
    {"app.exe", {"app.exe"}},
    {"app.exe -a \"b c\" d", {"app.exe", "-a", "b c", "d"}},
    {"\"C:\\Program Files\\App\\app.exe\" -x", {"C:\\Program Files\\App\\app.exe", "-x"}},
    {"app a\\\"b", {"app", "a\"b"}},
    {"app a\\\\\"b c\"", {"app", "a\\b c"}},
    {"app a\\\\\\\"b", {"app", "a\\\"b"}},
    {"app a\\\\\\\\\"b\"", {"app", "a\\\\b"}},
    {"app a\\b a\\\\b", {"app", "a\\b", "a\\\\b"}},
    {"app \"a\\\\\"", {"app", "a\\"}},
    {"app a\\ b\\\\", {"app", "a\\", "b\\\\"}},
    {"app \"a\"\" b\"", {"app", "a\"", "b"}},
    {"app \"\"\"\"", {"app", "\""}},
    {"app \"\"\"", {"app", "\""}},
    {"app \"\" \"\"", {"app", "", ""}},
    {"app a\"b c\"d", {"app", "ab cd"}},
    {"app\ta\t\tb", {"app", "a", "b"}},
    {"app a   ", {"app", "a"}},
    {"app \"unclosed arg", {"app", "unclosed arg"}},
    {"app a\nb", {"app", "a\nb"}},
    {" app a", {"", "app", "a"}},
    {"\t", {""}},
    {"\"C:\\a b\"c d", {"C:\\a b", "c", "d"}},
    {"\"C:\\dir\\\"x", {"C:\\dir\\", "x"}},
    {"\"C:\\a b", {"C:\\a b"}},
    {"C:\\a\"b c", {"C:\\a\"b", "c"}},
    {"\"\"", {""}},
    {"\"\" x", {"", "x"}},
};

TEST(CommandLineSplitter, WindowsRules) {
  for (const SplitLineCase& c : kLines) {
    const qztest::wstring line = text<WCHAR>(c.line);
    std::vector<qztest::wstring> got;
    // The loop has no step of its own: read() must move the cursor to the next argument, or the
    // loop never ends. length() has to be asked before read(), while the cursor still stands on
    // the argument.
    for (qz::CommandLineCursor cursor(line.c_str()); !cursor.at_end();) {
      // One unit more than length() is allocated and all are filled with '#'. A terminator in the
      // last unit shows that read() wrote exactly length() units plus one, and a shorter write
      // would leave a '#' in the comparison.
      qztest::wstring argument(cursor.length(), WCHAR('#'));
      argument.push_back(WCHAR('#'));
      cursor.read(&argument[0]);
      EXPECT_EQ(argument.back(), WCHAR(0)) << c.line;
      argument.pop_back();
      got.push_back(argument);
    }
    EXPECT_EQ(got, texts<WCHAR>(c.arguments)) << c.line;
    // A count that disagreed with the cursor would make a caller that sizes an array by it
    // allocate too little or too much.
    EXPECT_EQ(qz::count_arguments(line.c_str()), c.arguments.size()) << c.line;
  }
}

TEST(CommandLineSplitter, QuotedArgumentsSplitBackExactly) {
  const std::vector<std::vector<const char*>> lists = {
      {"app"},
      {"C:\\Program Files\\App\\app.exe", "-x"},
      {"", ""},
      {"x\"y", "a b", "a\"b", "a\\", "a\\\\\"", "\"", "\\\"\\", "\t", "a\\b", "\\\\", " "},
      {"dir\\", "trailing\\\\", "\"quoted\"", "a\"\"b", "\"\"\"", "\\\\\\\"\\\\"},
      {"a\\b c\\", "new\nline"},
  };
  for (const auto& list : lists) {
    const std::vector<qztest::wstring> arguments = texts<WCHAR>(list);
    qztest::wstring line;
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (i) line += WCHAR(' ');
      // The first call has no output and only measures; the length excludes the terminator, so the
      // pieces can be appended directly. The flag marks the program, which needs its own quoting
      // because its rules know no escape.
      const size_t length = qz::quote_argument(arguments[i].c_str(), i == 0, nullptr);
      qztest::wstring quoted(length, WCHAR(0));
      // The writing call must report the length that was measured, since the buffer was sized by
      // it.
      EXPECT_EQ(qz::quote_argument(arguments[i].c_str(), i == 0, &quoted[0]), length);
      line += quoted;
    }
    QZ_STRLISTW split{0, nullptr};
    // Asserted because a failed split leaves an empty list, and comparing that would only repeat
    // the failure.
    ASSERT_EQ(QZ_CmdLineListW(line.c_str(), &split), 1);
    EXPECT_EQ(entries<WCHAR>(split), arguments) << qztest::utf8(line);
    QZ_DeleteStrListW(&split);
  }
  // A program that begins with a quote or holds a quote and a blank has no
  // exact form: it comes back without its quotes.
  const qztest::wstring program = text<WCHAR>("\"a b\"");
  qztest::wstring quoted(qz::quote_argument(program.c_str(), true, nullptr), WCHAR(0));
  qz::quote_argument(program.c_str(), true, &quoted[0]);
  // The text is passed through unchanged: five units in, five out. Splitting it again would give a
  // b, as its outer quotes would be read as quoting.
  EXPECT_EQ(quoted, text<WCHAR>("\"a b\""));
}

// ---- Argument lists ----------------------------------------------------------

TYPED_TEST(PathsTest, ArgumentLists) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  for (const SplitLineCase& c : kLines) {
    qz::StrListOf<C> list{0, nullptr};
    EXPECT_EQ(A::cmdline_list(text<C>(c.line).c_str(), &list), 1) << c.line;
    EXPECT_EQ(entries<C>(list), texts<C>(c.arguments)) << c.line;
    A::delete_list(&list);

    qz::StrListOf<C> parameters{0, nullptr};
    EXPECT_EQ(A::parameters(text<C>(c.line).c_str(), &parameters), 1) << c.line;
    // Dropping the first element relies on every row having a program, even an empty one.
    const std::vector<const char*> expected(c.arguments.begin() + 1, c.arguments.end());
    EXPECT_EQ(entries<C>(parameters), texts<C>(expected)) << c.line;
    // No parameters is a success with result 1, yet nothing is allocated: callers must go by the
    // count and not read null items as a failure.
    if (expected.empty()) EXPECT_EQ(parameters.items, nullptr) << c.line;
    A::delete_list(&parameters);
  }
}

TEST(ArgumentLists, JapaneseArguments) {
  QZ_STRLISTW wide{0, nullptr};
  // The backslash after ソ stands before a blank and stays. The two before the closing quote become
  // one, and 表 follows that quote without a blank, so it joins the same argument: a\表.
  ASSERT_EQ(QZ_CmdLineListW(WIDE("表示.exe \"日本 語\" ソ\\ \"a\\\\\"表"), &wide), 1);
  const std::vector<qztest::wstring> expected_wide = {WIDE("表示.exe"), WIDE("日本 語"), WIDE("ソ\\"),
                                                      WIDE("a\\表")};
  EXPECT_EQ(entries<WCHAR>(wide), expected_wide);
  QZ_DeleteStrListW(&wide);

  // Narrow: 表 0x95 0x5C and ソ 0x83 0x5C; a trail byte 0x5C is no backslash
  // before the quote.
  QZ_STRLISTA narrow{0, nullptr};
  // In the last argument the quote follows the trail byte of ソ. Taken as a backslash, that byte
  // would make the quote literal, and the text would split at the blank between x and y.
  ASSERT_EQ(QZ_CmdLineListA("\x95\x5C.exe \"\x83\x5C \x95\x5C\" \x83\x5C\"x y\"", &narrow), 1);
  const std::vector<std::string> expected_narrow = {"\x95\x5C.exe", "\x83\x5C \x95\x5C", "\x83\x5Cx y"};
  EXPECT_EQ(entries<char>(narrow), expected_narrow);
  QZ_DeleteStrListA(&narrow);
}

TEST(ArgumentLists, NarrowWorkingTextsOf260) {
  QZ_STRLISTA list{0, nullptr};
  // The command line must convert to fewer than 260 UTF-16 units.
  const std::string fits = "app " + std::string(255, 'x');
  ASSERT_EQ(QZ_CmdLineListA(fits.c_str(), &list), 1);
  EXPECT_EQ(list.count, 2);
  QZ_DeleteStrListA(&list);
  const std::string too_long = fits + "x";
  EXPECT_EQ(QZ_CmdLineListA(too_long.c_str(), &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  // Each argument must convert back to fewer than 260 bytes: 129 表 are 258
  // bytes, 130 are 260 (in 130 units, well inside the command line's limit).
  std::string hyou;
  for (int i = 0; i < 129; ++i) hyou += "\x95\x5C";
  ASSERT_EQ(QZ_CmdLineListA(("a " + hyou).c_str(), &list), 1);
  EXPECT_EQ(std::string(list.items[1]), hyou);
  QZ_DeleteStrListA(&list);
  // One argument that is too long drops the whole list, although the program "a" converts without
  // trouble. The parameter list below fails in the same way.
  EXPECT_EQ(QZ_CmdLineListA(("a " + hyou + "\x95\x5C").c_str(), &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(QZ_GetCmdLineParamA(("a " + hyou + "\x95\x5C").c_str(), &list), 0);
  EXPECT_EQ(list.items, nullptr);
}

TYPED_TEST(PathsTest, EmptyOrNullCommandLineIsTheProgram) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  WCHAR* program = qz::os::executable_path();
  ASSERT_NE(program, nullptr);
  // The path is copied out before the block is released. The caller owns what executable_path()
  // returns.
  const std::string path = qztest::utf8(program);
  qz::release(program);
  const C empty[1] = {0};
  for (const C* line : {static_cast<const C*>(nullptr), empty}) {
    qz::StrListOf<C> list{0, nullptr};
    ASSERT_EQ(A::cmdline_list(line, &list), 1);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(Text<C>(list.items[0]), text<C>(path.c_str()));  // the build's paths are ASCII
    A::delete_list(&list);
  }
  EXPECT_NE(path.find("test_paths"), std::string::npos) << path;
}

TYPED_TEST(PathsTest, ArgumentListAllocationFailures) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  const Text<C> line = text<C>("app.exe -a \"b c\" d");
  // Fail each allocation in turn until the call no longer needs a failing one.
  for (long nth = 1;; ++nth) {
    const long before = qz::test_hooks::allocations();
    qz::test_hooks::fail_allocation(nth);
    qz::StrListOf<C> list{0, nullptr};
    const int result = A::cmdline_list(line.c_str(), &list);
    const long made = qz::test_hooks::allocations() - before;
    qz::test_hooks::fail_allocation(0);
    // The failed request is itself counted, so made reaches nth whenever the failure struck. A
    // smaller value means the armed failure was never met and the call had to succeed.
    if (made < nth) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(list.count, 4);
      A::delete_list(&list);
      break;
    }
    EXPECT_EQ(result, 0) << nth;
    EXPECT_EQ(list.count, 0) << nth;
    EXPECT_EQ(list.items, nullptr) << nth;

    qz::test_hooks::fail_allocation(nth);
    // The parameter list must fail at each of the same steps, and must also leave items null.
    EXPECT_EQ(A::parameters(line.c_str(), &list), 0) << nth;
    EXPECT_EQ(list.items, nullptr) << nth;
    qz::test_hooks::fail_allocation(0);
  }
}

TYPED_TEST(PathsTest, ProcessCommandLineIsTheProcessArguments) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // googletest keeps the full argument vector here, including its own flags, which it removes from
  // the argv given to main.
  const std::vector<std::string> argv = ::testing::internal::GetArgvs();
  qz::StrListOf<C> list{0, nullptr};
  ASSERT_EQ(A::get_cmdline(&list), 1);
  std::vector<std::string> got;
  for (int i = 0; i < list.count; ++i) {
    // The choice must be made at compile time: a WCHAR pointer cannot be pushed into a vector of
    // std::string, so an ordinary if would not compile for the wide width.
    if constexpr (std::is_same_v<C, char>) {
      got.push_back(list.items[i]);  // ASCII arguments: Shift-JIS and UTF-8 agree
    } else {
      got.push_back(qztest::utf8(list.items[i]));
    }
  }
  EXPECT_EQ(got, argv);
  A::delete_list(&list);
}

TEST(ProcessCommandLine, SplitsBackIntoTheArguments) {
  WCHAR* line = qz::os::command_line();
  ASSERT_NE(line, nullptr);
  // Compares the count only; the texts are compared in the test above.
  EXPECT_EQ(qz::count_arguments(line), ::testing::internal::GetArgvs().size()) << qztest::utf8(line);
  qz::release(line);
}

// ---- The program's name and folder -------------------------------------------

TYPED_TEST(PathsTest, ProgramNameAndFolder) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  struct Case {
    const char* line;
    const char* name;
    const char* folder;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\App\\app.exe\" -x", "app.exe", "C:\\Program Files\\App"},
      {"app.exe -x", "app.exe", ""},
      {"C:\\tools\\run.exe", "run.exe", "C:\\tools"},
      {" C:\\tools\\run.exe", "", ""},  // a leading blank: an empty program
      {"\"C:\\a b\\\"x", "", "C:\\a b"},
  };
  for (const Case& c : cases) {
    GuardedBuffer<C> name(64), folder(64);
    EXPECT_EQ(A::command(text<C>(c.line).c_str(), name.get(), 64), 1) << c.line;
    EXPECT_EQ(Text<C>(name.get()), text<C>(c.name)) << c.line;
    EXPECT_EQ(A::command_directory(text<C>(c.line).c_str(), folder.get(), 64), 1) << c.line;
    EXPECT_EQ(Text<C>(folder.get()), text<C>(c.folder)) << c.line;
    EXPECT_TRUE(name.intact() && folder.intact());
  }
}

TYPED_TEST(PathsTest, ProgramNameCommandLineMustBeShorterThanCapacity) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // The capacity is compared with the whole command line and not with the piece. At 15 the call is
  // refused although "app.exe" would need only 8 units.
  const Text<C> line = text<C>("C:\\d\\app.exe -x");  // 15 characters
  for (int capacity : {16, 15, 1, 0}) {
    GuardedBuffer<C> buffer(capacity, C('#'));
    const int expected = capacity > 15 ? 1 : 0;
    EXPECT_EQ(A::command(line.c_str(), buffer.get(), capacity), expected) << capacity;
    // A refusal empties the buffer, which shows against the '#' fill. With capacity 0 there is no
    // unit to look at.
    if (capacity > 0) EXPECT_EQ(Text<C>(buffer.get()), text<C>(expected ? "app.exe" : "")) << capacity;
    EXPECT_EQ(A::command_directory(line.c_str(), buffer.get(), capacity), expected) << capacity;
    if (capacity > 0) EXPECT_EQ(Text<C>(buffer.get()), text<C>(expected ? "C:\\d" : "")) << capacity;
    EXPECT_TRUE(buffer.intact());
  }
  // The empty command line is the program's own path.
  WCHAR* program = qz::os::executable_path();
  ASSERT_NE(program, nullptr);
  const Text<C> path = text<C>(qztest::utf8(program).c_str());
  qz::release(program);
  GuardedBuffer<C> expected(260);
  // The expected name comes from the library's own file_name, so this checks that the two
  // functions agree; file_name itself is tested further up.
  A::file_name(path.c_str(), expected.get(), 260);
  const C empty[1] = {0};
  for (const C* nothing : {static_cast<const C*>(nullptr), empty}) {
    GuardedBuffer<C> got(260);
    EXPECT_EQ(A::command(nothing, got.get(), 260), 1);
    EXPECT_EQ(Text<C>(got.get()), Text<C>(expected.get()));
    qz::StrListOf<C> parameters{0, nullptr};
    EXPECT_EQ(A::parameters(nothing, &parameters), 1);
    EXPECT_EQ(parameters.count, 0);
    EXPECT_EQ(parameters.items, nullptr);
  }
}

// ---- First argument and rest -------------------------------------------------

TYPED_TEST(PathsTest, SplitArg) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  struct Case {
    const char* text;
    const char* first;
    const char* rest;
  };
  // A plain first argument ends at the first blank, and exactly one blank is dropped: two blanks
  // leave " -a". A quoted one ends at the next quote, and then one character is dropped whatever
  // it is, so "ab"xy leaves only "y". Quotes further on mean nothing special and stay in the text.
  const Case cases[] = {
      {"app.exe -a b", "app.exe", "-a b"},
      {"app.exe  -a", "app.exe", " -a"},
      {"app.exe", "app.exe", ""},
      {"app.exe ", "app.exe", ""},
      {" -a b", "", "-a b"},
      {"", "", ""},
      {"\"C:\\My Dir\\x.exe\" -a", "C:\\My Dir\\x.exe", "-a"},
      {"\"C:\\x", "C:\\x", ""},
      {"\"ab\"xy", "ab", "y"},
      {"\"ab\"", "ab", ""},
      {"\"\" x", "", "x"},
      {"app\t-a", "app\t-a", ""},  // only the blank separates
      // A quote that does not begin the text: a plain first argument.
      {"a\"b c\" d", "a\"b", "c\" d"},
      {"x \"y z\"", "x", "\"y z\""},
  };
  for (const Case& c : cases) {
    GuardedBuffer<C> first(260, C('#')), rest(260, C('#'));
    A::split_arg(text<C>(c.text).c_str(), first.get(), rest.get());
    EXPECT_EQ(Text<C>(first.get()), text<C>(c.first)) << c.text;
    EXPECT_EQ(Text<C>(rest.get()), text<C>(c.rest)) << c.text;
    EXPECT_TRUE(first.intact() && rest.intact());
    // Either output may be null.
    GuardedBuffer<C> only(260, C('#'));
    A::split_arg(text<C>(c.text).c_str(), only.get(), nullptr);
    EXPECT_EQ(Text<C>(only.get()), text<C>(c.first)) << c.text;
    // The same buffer is used again, so this call must replace the first argument that the call
    // before left in it.
    A::split_arg(text<C>(c.text).c_str(), nullptr, only.get());
    EXPECT_EQ(Text<C>(only.get()), text<C>(c.rest)) << c.text;
  }
  GuardedBuffer<C> first(260, C('#')), rest(260, C('#'));
  A::split_arg(nullptr, first.get(), rest.get());
  EXPECT_EQ(first[0], C(0));
  EXPECT_EQ(rest[0], C(0));
}

TYPED_TEST(PathsTest, SplitArgTextsOf260AndMoreAreRefused) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  for (size_t length : {259u, 260u, 1000u}) {
    // "app " takes 4 characters and the filler the rest, so the total is exactly length and the
    // rest begins at index 4.
    const Text<C> input = text<C>("app ") + Text<C>(length - 4, C('r'));
    GuardedBuffer<C> first(260, C('#')), rest(260, C('#'));
    A::split_arg(input.c_str(), first.get(), rest.get());
    const bool fits = length < 260;
    // The input is measured as a whole. From 260 on both outputs are empty, even though "app"
    // alone would fit.
    EXPECT_EQ(Text<C>(first.get()), fits ? text<C>("app") : Text<C>()) << length;
    EXPECT_EQ(Text<C>(rest.get()), fits ? input.substr(4) : Text<C>()) << length;
    EXPECT_TRUE(first.intact() && rest.intact());
  }
}

TEST(SplitArg, NarrowSkipsAWholeCharacterAfterTheClosingQuote) {
  char first[260], rest[260];
  // The character dropped after the closing quote is ソ, two bytes. Dropping a single byte would
  // leave its trail byte 0x5C in front of the x.
  QZ_SplitArgA("\"\x95\x5C\"\x83\x5Cx", first, rest);
  EXPECT_STREQ(first, "\x95\x5C");
  EXPECT_STREQ(rest, "x");
  QZ_SplitArgA("\x95\x5C \x83\x5C", first, rest);
  EXPECT_STREQ(first, "\x95\x5C");
  EXPECT_STREQ(rest, "\x83\x5C");
}

// ---- Any text: nothing written past a buffer, nothing read past a terminator --

template <class C>
Text<C> random_text(std::mt19937& random, size_t max_length) {
  // Separators, quotes, blanks and the bytes of 表 (0x95 0x5C) and ソ (0x83 0x5C),
  // also as lone lead bytes.
  static const unsigned kUnits[] = {'a', '\\', ':', '.', '"', ' ', '\t', '|', 0x95, 0x5C, 0x83, 0x81, 0xB1};
  Text<C> out(random() % (max_length + 1), C('a'));
  // No unit is zero, so the text runs to its full random length. The backslash is in the table
  // twice, as itself and as 0x5C, and so comes up about twice as often as the others.
  for (C& c : out) c = C(kUnits[random() % (sizeof kUnits / sizeof kUnits[0])]);
  return out;
}

TYPED_TEST(PathsTest, AnyTextStaysInBounds) {
  using C = TypeParam;
  using A = typename TestFixture::A;
  // The seed is fixed and the generator's output is used directly, without a distribution, so
  // every run and platform produces the same texts and a failing round can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds go up to 300 units to cross the 260 limits; even rounds stay at 24 or below,
    // where separators and small capacities interact more often.
    const Text<C> content = random_text<C>(random, round % 2 ? 300 : 24);
    const qztest::ExactText<C> input(content.c_str());
    const int capacity = static_cast<int>(random() % 40);
    using Piece = int (*)(const C*, C*, int);
    for (Piece piece : {static_cast<Piece>(A::drive_name), static_cast<Piece>(A::directory_name),
                        static_cast<Piece>(A::file_name), static_cast<Piece>(A::file_ext),
                        static_cast<Piece>(A::not_ext_path), static_cast<Piece>(A::command),
                        static_cast<Piece>(A::command_directory)}) {
      GuardedBuffer<C> buffer(capacity);
      const int result = piece(input, buffer.get(), capacity);
      EXPECT_TRUE(buffer.intact()) << show(input.get());
      // The program functions return 1 for success and not a length, and a result of 0 is allowed
      // at capacity 0. Capacities 0 and 1 therefore use the bound 2 instead of the capacity.
      EXPECT_LT(result, capacity > 1 ? capacity : 2) << show(input.get());
    }
    // The result is ignored; the call is made only for what it reads.
    A::drive_number(input);
    GuardedBuffer<C> drive(260), dir(260), fname(260), ext(260);
    A::split_path(input, drive.get(), dir.get(), fname.get(), ext.get());
    A::split_arg(input, dir.get(), fname.get());
    EXPECT_TRUE(drive.intact() && dir.intact() && fname.intact() && ext.intact()) << show(input.get());

    qz::StrListOf<C> list{0, nullptr};
    // A successful list has to be deleted here, or the fixture would report its blocks as leaked
    // at the end.
    if (A::cmdline_list(input, &list) == 1) A::delete_list(&list);
    if (A::parameters(input, &list) == 1) A::delete_list(&list);

    // A selection buffer in a block of exactly `size` units ('|' are terminators).
    Text<C> selection = content;
    for (C& c : selection) c = c == C('|') ? C(0) : c;
    std::vector<C> exact(selection.begin(), selection.end());
    // The data pointer of an empty vector may be null, so that case is left to the test for null
    // buffers.
    if (!exact.empty()) {
      EXPECT_LE(A::select_files(exact.data(), static_cast<int>(exact.size()), &list), 130);  // a name takes two positions at least
      A::delete_list(&list);
    }
  }
}

}  // namespace
