// The library's command-line splitter against the system's CommandLineToArgvW
// over a corpus of tricky lines, and the quoting against the same splitter.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzutil.h"
#include "runtime/command_line.h"
#include "test_support.h"

namespace {

using Arguments = std::vector<std::wstring>;

// CommandLineToArgvW hands back one block that holds both the pointer array and the texts, so
// every argument is copied into a std::wstring before LocalFree releases it. A null result gives
// an empty list, which a caller sees as no arguments at all.
Arguments system_split(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  Arguments out;
  if (argv == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(argv[i]);
  LocalFree(argv);
  return out;
}

// Only a return of 1 counts as success; any other result leaves the list empty. The items are
// copied out before QZ_DeleteStrListW, since the returned vector must outlive the library's list.
Arguments library_split(const std::wstring& line) {
  QZ_STRLISTW list{0, nullptr};
  Arguments out;
  if (QZ_CmdLineListW(line.c_str(), &list) != 1) return out;
  for (int i = 0; i < list.count; ++i) out.push_back(list.items[i]);
  QZ_DeleteStrListW(&list);
  return out;
}

// Tabs and line feeds are spelled out because they would be hard to see in a failure message. The
// other units are converted to UTF-8 one by one.
std::string describe(const std::wstring& line) {
  std::string out = "[";
  for (wchar_t c : line) {
    if (c == L'\t') {
      out += "\\t";
    } else if (c == L'\n') {
      out += "\\n";
    } else {
      out += qztest::utf8(std::wstring(1, c).c_str());
    }
  }
  return out + "]";
}

// Quotes, backslash runs of 1 to 4 before quotes, trailing backslashes, tabs,
// leading blanks, Japanese text, programs with quotes and backslashes.
const wchar_t* const kCorpus[] = {
    L"app.exe",
    L"app.exe a b c",
    L"app.exe -a \"b c\" d",
    L"\"C:\\Program Files\\App\\app.exe\" -x",
    L"\"C:\\Program Files\\App\\app.exe\"-x",
    L"\"C:\\Program Files\\App\\app.exe\"\"-x\"",
    L"\"C:\\dir\\\" x",
    L"\"C:\\dir\\\\\" x",
    L"\"C:\\a b",
    L"\"\"",
    L"\"\" x",
    L"\"\"\"\" x",
    L"C:\\a\"b c",
    L"C:\\a\\\"b c",
    L"a\"b\"c d",
    L"app\\ x",
    L"app\\\\ x\\",
    L" app a",
    L"  app a",
    L"\tapp a",
    L" ",
    L"\t",
    L"app\ta\t\tb",
    L"app \ta \t b\t",
    L"app a   ",
    L"app a\\\"b",
    L"app a\\\\\"b c\"",
    L"app a\\\\\\\"b",
    L"app a\\\\\\\\\"b\"",
    L"app \\\"",
    L"app \\\\\"",
    L"app \\\\\\\"",
    L"app \\\\\\\\\"",
    L"app \"\\\"\"",
    L"app \"\\\\\"\"",
    L"app \"\\\\\\\"\" x",
    L"app \"\\\\\\\\\"\" x",
    L"app a\\",
    L"app a\\\\",
    L"app a\\\\\\ b",
    L"app \"a\\\\\"",
    L"app \"a\\\\\\\\\" b",
    L"app \"a\\\" b\"",
    L"app a\\b\\\\c",
    L"app \"a\"\" b\"",
    L"app \"a\"\"\" b\"",
    L"app \"a\"\"\"\" b\"",
    L"app \"\"",
    L"app \"\" \"\"",
    L"app \"\"\"",
    L"app \"\"\"\"",
    L"app \"\"\"\"\"",
    L"app \"\"\"\"\"\"",
    L"app \"\"\"\"\"\"\"",
    L"app a\"\"b",
    L"app a\"\"\"b",
    L"app \"a b\"\"c d\"",
    L"app a\"b c\"d",
    L"app \"unclosed arg",
    L"app \"unclosed\\\\",
    L"app \"un\\\"closed",
    L"app \\\"\"a b\"",
    L"app \\\"\"\"a b\"",
    L"app \"\\\"\"\"a b\"",
    L"app a\nb c",
    L"app\nx y",
    L"app\rx y",
    L"app\vx y",
    L"表示.exe \"日本 語\" ソ\\",
    L"\"C:\\表 示\\ソフト.exe\" 表\\\"示 \"ソ\\\\\"",
    L"C:\\表\\ソ.exe\t\"a\tb\"",
    L"\"C:\\x.exe\"\"\" y",
    L"\"C:\\x.exe\\\\\"\\\" y",
    L"app \"\\\\\\\\server\\share\\\" x",
    L"app C:\\\"dir with\\\" x",
};

TEST(CommandLineDiff, CorpusSplitsAsTheSystemSplits) {
  // A floor on the table's size, so that losing a large part of the corpus fails the test instead
  // of quietly weakening it.
  ASSERT_GE(sizeof(kCorpus) / sizeof(kCorpus[0]), 60u);
  for (const wchar_t* line : kCorpus) {
    EXPECT_EQ(library_split(line), system_split(line)) << describe(line);
  }
}

TEST(CommandLineDiff, GeneratedLinesSplitAsTheSystemSplits) {
  // Every line of up to six units over the characters that matter, after a
  // fixed program and after a program made of the same characters.
  const wchar_t alphabet[] = {L'a', L'"', L'\\', L' ', L'\t'};
  const size_t n = sizeof(alphabet) / sizeof(alphabet[0]);
  size_t lines = 0;
  for (size_t length = 1; length <= 6; ++length) {
    // The digits work as an odometer in base n, one index into the alphabet per position, and
    // start at all zeros, which spells a run of 'a'.
    std::vector<size_t> digits(length, 0);
    for (;;) {
      std::wstring tail;
      for (size_t d : digits) tail += alphabet[d];
      // The tail alone makes the program name out of the same characters, which matters because
      // the first argument is split by other rules than the rest.
      for (const std::wstring& line : {L"p " + tail, tail}) {
        ASSERT_EQ(library_split(line), system_split(line)) << describe(line);
        ++lines;
      }
      // Adds one with carry, lowest position first: for length 2, (4,0) becomes (0,1). When the
      // carry runs past the last position every tail of this length has been tried.
      size_t i = 0;
      while (i < length && ++digits[i] == n) digits[i++] = 0;
      if (i == length) break;
    }
  }
  // The lengths 1 to 6 give 5 + 25 + 125 + 625 + 3125 + 15625 = 19530 tails, and two lines for
  // each make 39060.
  EXPECT_GT(lines, 30000u);
}

// For an empty line CommandLineToArgvW gives the path of the running executable, so the library is
// checked against the system and then against GetModuleFileNameW directly.
TEST(CommandLineDiff, EmptyLineIsTheProgramsPath) {
  EXPECT_EQ(library_split(L""), system_split(L""));
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(library_split(L""), Arguments{path});
}

TEST(CommandLineDiff, QuotedArgumentsSplitBackThroughTheSystem) {
  const std::vector<Arguments> lists = {
      {L"app", L"a b", L"a\"b", L"a\\", L"a\\\\\"", L"\"", L"\\\"\\", L"\t", L""},
      {L"C:\\Program Files\\x.exe", L"dir\\", L"\"quoted\"", L"a\"\"b", L"\"\"\"", L"\\\\\\\"\\\\"},
      {L"x\"y", L"表 示", L"ソ\\", L"\\\\server\\share\\", L" "},
      {L"", L"", L"x"},
      {L"C:\\a\\", L"-x"},
  };
  for (const Arguments& arguments : lists) {
    std::wstring line;
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (i) line += L' ';
      // The first call has no destination and only gives the length, the second writes. That
      // length must not count a terminator, because a NUL inside the line would cut it short at
      // c_str(). The flag marks the program's position, where a backslash does not escape a quote.
      std::wstring quoted(qz::quote_argument(arguments[i].c_str(), i == 0, nullptr), L'\0');
      qz::quote_argument(arguments[i].c_str(), i == 0, &quoted[0]);
      line += quoted;
    }
    EXPECT_EQ(system_split(line), arguments) << describe(line);
  }
}

TEST(CommandLineDiff, ProcessCommandLineIsTheSystems) {
  QZ_STRLISTW list{0, nullptr};
  ASSERT_EQ(QZ_GetCmdLineW(&list), 1);
  Arguments got;
  for (int i = 0; i < list.count; ++i) got.push_back(list.items[i]);
  QZ_DeleteStrListW(&list);
  EXPECT_EQ(got, system_split(GetCommandLineW()));
}

}  // namespace
