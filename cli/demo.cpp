// qzutil demo: the library at work in a temporary folder. Converts a Shift-JIS
// sample, writes and reads a journal, and passes a value between two processes
// through the status channel, printing what each step did; then cleans up.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "conv_job.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

// Runs three steps in one temporary folder: a conversion round trip, a journal written and read
// back, and an exchange between two processes. A step or helper that fails throws DemoError, which
// run_demo turns into the exit status before it removes the folder. For the exchange the program
// starts itself again with --answer and the folder, and that second process runs child_side
// instead of the steps. The two sides meet through the status file demo.sts in the shared folder.
const Command kCommand = {"demo",
R"(Usage: qzutil demo

Shows the library at work, in a new temporary folder (below TMPDIR, or /tmp)
that is removed at the end:
  1. writes a Shift-JIS sample, checks and converts it to UTF-8 and back;
  2. appends two lines to a journal (QZ_JOURNAL_PATH set to the folder) and
     reads them back as a text file;
  3. passes a value to a second process and gets an answer back through a
     status channel, and ends the channel.
It prints what each step did.

Options:
  -h, --help  show this help

Exit status: 0 every step worked, 2 a step failed (its message says which).
)"};

// "日本語テキスト ｶﾀｶﾅ ABC" and "ソフトの表示 C:\data" in code page 932, CR LF line ends.
// ソ (0x83 0x5C) and 表 (0x95 0x5C) end in the byte of the backslash.
const unsigned char kSample[] = {
    0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0x83, 0x65, 0x83, 0x4C, 0x83, 0x58, 0x83, 0x67, 0x20, 0xB6,
    0xC0, 0xB6, 0xC5, 0x20, 0x41, 0x42, 0x43, 0x0D, 0x0A, 0x83, 0x5C, 0x83, 0x74, 0x83, 0x67, 0x82,
    0xCC, 0x95, 0x5C, 0x8E, 0xA6, 0x20, 0x43, 0x3A, 0x5C, 0x64, 0x61, 0x74, 0x61, 0x0D, 0x0A};

// Applies to both sides: the child waiting for "ping" and the parent waiting for "pong".
constexpr DWORD kWaitMs = 10000;  // each wait of the status step ends after this quiet time

// Thrown by the steps and their helpers and caught in run_demo. The steps after the failing one
// are skipped, but the folder is still removed.
struct DemoError {
  std::string message;
};

// Parent and child both print during the status step. Flushing after each line keeps their lines
// in the order of events even when stdout is a buffered pipe or file.
void say(const std::string& line) {
  write_text(stdout, line + "\n");
  std::fflush(stdout);
}

// A file that cannot be opened gives an empty string, not an error. For the text converted back to
// Shift-JIS, the comparison with the sample then fails.
std::string read_file(const std::string& path) {
  std::string data;
  if (FILE* f = open_file(path, "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    std::fclose(f);
  }
  return data;
}

void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = open_file(path, "wb");
  // fclose belongs to the test because buffered bytes may reach the disk only there, so a full
  // disk can show up as late as this. The order of the operands keeps fwrite from getting a null
  // stream.
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
    throw DemoError{"cannot write " + path + ": " + std::strerror(errno)};
  }
}

// Converts the file `from_path` into `to_path` as qzutil conv does.
// With Mode::check nothing is written and the result is the number of
// characters that would be replaced.
uint64_t convert_file(const std::string& from_path, const std::string& to_path, Encoding from, Encoding to,
                      Mode mode = Mode::convert) {
  Job job;
  job.from = from;
  job.to = to;
  job.mode = mode;
  // Check mode has no output file, so stdout fills the stream argument and gets past the null
  // test. The close below must leave it alone, since the later steps still print to it.
  FILE* out = mode == Mode::check ? stdout : open_file(to_path, "wb");
  if (out == nullptr) throw DemoError{"cannot write " + to_path};
  // run_job takes a list of inputs, here just one. The callback ignores the individual findings
  // because the callers need no more than the count in the outcome.
  const Outcome outcome = run_job(job, {from_path}, out, to_path, [](const std::string&, const Finding&) {});
  // Closes before looking at the outcome, so that the file is not left open when a failed
  // conversion throws. The close also flushes the bytes that conversion_step reads back right
  // after.
  if (out != stdout && std::fclose(out) != 0) throw DemoError{"cannot write " + to_path};
  if (outcome.failed) throw DemoError{"conversion failed: " + outcome.error};
  return outcome.problems;
}

void conversion_step(const std::string& folder) {
  say("1. Shift-JIS conversion");
  const std::string sjis = folder + "/sample.sjis", utf8 = folder + "/sample.utf8",
                    back = folder + "/sample.back.sjis";
  // kSample has no terminator, so sizeof is exactly the text: 25 bytes for the first line and 22
  // for the second, 47 in all.
  write_file(sjis, kSample, sizeof kSample);
  say("   wrote sample.sjis: " + std::to_string(sizeof kSample) + " bytes of Shift-JIS (code page 932)");

  if (convert_file(sjis, "", Encoding::sjis, Encoding::utf8, Mode::check) != 0) {
    throw DemoError{"the sample does not check as Shift-JIS"};
  }
  say("   checked it: every character is defined in code page 932");

  convert_file(sjis, utf8, Encoding::sjis, Encoding::utf8);
  const std::string text = read_file(utf8);
  say("   converted it to UTF-8 (sample.utf8, " + std::to_string(text.size()) + " bytes):");
  size_t start = 0;
  // Prints line by line without the CR LF. The sample takes 68 bytes in UTF-8: the first CR LF is
  // at 38, so start moves to 40; the second is at 66, so start becomes 68 and the loop ends.
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without CR LF runs to the end of the text. start then lands two past the size,
    // which also ends the loop.
    if (end == std::string::npos) end = text.size();
    say("     " + text.substr(start, end - start));
    start = end + 2;
  }
  convert_file(utf8, back, Encoding::utf8, Encoding::sjis);
  const std::string again = read_file(back);
  // The length is passed explicitly because the array is not null-terminated. Comparing bytes also
  // covers the half-width katakana, which grow from one byte to three in UTF-8 and must shrink
  // back to one.
  if (again != std::string(reinterpret_cast<const char*>(kSample), sizeof kSample)) {
    throw DemoError{"the UTF-8 text did not convert back to the same Shift-JIS bytes"};
  }
  say("   converted the UTF-8 back to Shift-JIS: identical to the sample");
}

void journal_step(const std::string& folder) {
  say("2. Journal");
  const std::string journal_folder = folder + "/journal";
  set_environment("QZ_JOURNAL_PATH", journal_folder.c_str());
  say("   QZ_JOURNAL_PATH=" + journal_folder + " (the folder does not exist yet)");
  const wstring name = to_utf16("demo.log");
  const char* const messages[] = {"demo started", "日本語のメッセージ"};
  for (const char* message : messages) {
    const wstring text = to_utf16(message);
    // The capacity counts characters: 22 for "2011/04/05 09:03:07 > ", the message, and one more
    // for the terminator. "demo started" has 12, which gives 35. The 0 after it selects Shift-JIS.
    if (!QZ_JournalOutW(name.c_str(), text.c_str(), static_cast<DWORD>(text.size() + 23), 0, WCHAR('/'))) {
      throw DemoError{"QZ_JournalOutW could not append to the journal"};
    }
  }
  say("   appended 2 lines to demo.log in Shift-JIS with QZ_JournalOutW");

  const wstring path = to_utf16(journal_folder + "/demo.log");
  const wstring mode = to_utf16("r");
  QZ_TEXTFILE* file = QZ_TextFileOpenW(path.c_str(), mode.c_str(), 0);
  if (file == nullptr) throw DemoError{"QZ_TextFileOpenW could not open the journal"};
  say("   read it back with QZ_TextFileGetsW:");
  WCHAR line[512];
  for (;;) {
    // Empties the buffer first, so that a call that stores nothing does not show the previous line
    // again.
    line[0] = 0;
    const int more = QZ_TextFileGetsW(file, line, 512);
    std::string text = to_utf8(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) say("     " + text);
    // Tested after the text is printed, so a last line that arrives together with a zero result is
    // not lost.
    if (!more) break;
  }
  QZ_TextFileClose(file);
  set_environment("QZ_JOURNAL_PATH", nullptr);
}

// The other process (qzutil demo --answer FOLDER): opens the channel, waits for
// the question, answers.
int child_side(const std::string& utf8_folder) {
  const wstring name = to_utf16("demo.sts"), folder = to_utf16(utf8_folder);
  // The same name and folder as in status_step, which is what makes both processes open the same
  // channel.
  QZ_STATUSFILE* channel = QZ_StatusCreateFileW(name.c_str(), folder.c_str());
  if (channel == nullptr) return 2;
  const wstring question = to_utf16("ping"), answer = to_utf16("pong");
  // 0 means that the question was seen. Another result is kept and becomes the exit status of this
  // process, which the parent checks.
  int result = QZ_StatusIsStringWaitW(channel, question.c_str(), kWaitMs);
  if (result == 0) {
    say("   child (pid " + std::to_string(process_id()) + "): saw 'ping', answers 'pong'");
    result = QZ_StatusSetStringW(channel, answer.c_str()) ? 0 : 2;
  }
  QZ_StatusEndFile(channel, 0);  // the parent still holds the file: it stays
  return result;
}

void status_step(const std::string& folder) {
  say("3. Status channel between two processes");
  const wstring name = to_utf16("demo.sts"), wide_folder = to_utf16(folder);
  QZ_STATUSFILE* channel = QZ_StatusCreateFileW(name.c_str(), wide_folder.c_str());
  if (channel == nullptr) throw DemoError{"QZ_StatusCreateFileW could not open the channel"};
  const wstring question = to_utf16("ping"), answer = to_utf16("pong");
  // Set before the child starts, so the question is already there when the child begins to wait.
  if (!QZ_StatusSetStringW(channel, question.c_str())) {
    QZ_StatusEndFile(channel, 0);
    throw DemoError{"QZ_StatusSetStringW could not write the value"};
  }
  say("   parent: opened demo.sts and set the value 'ping'");

  // The new process enters run_demo again, where --answer sends it to child_side with this folder.
  const intptr_t child = start_self({"demo", "--answer", folder});
  if (child < 0) {
    QZ_StatusEndFile(channel, 0);
    throw DemoError{"cannot start the second process: " + error_text(errno)};
  }
  const int result = QZ_StatusIsStringWaitW(channel, answer.c_str(), kWaitMs);
  // Waits for the child even when no answer came, so that it has closed its side of the channel
  // before the parent ends it.
  const int child_status = wait_for_process(child);
  if (result == 0) {
    char value[32];
    QZ_StatusGetStringA(channel, value, sizeof value);
    say("   parent: QZ_StatusIsStringWaitW returned 0, the value is now '" + std::string(value) + "'");
  }
  // The child has closed its side, so the end deletes the file at once.
  QZ_StatusEndFile(channel, 1);
  // Checked after the channel has been ended, so the failure path closes it as well. Both
  // conditions are needed: the answer must have arrived and the child must have exited with 0.
  if (result != 0 || child_status != 0) {
    throw DemoError{"the two processes did not meet on the status channel (wait result " +
                    std::to_string(result) + ")"};
  }
  const std::string path = folder + "/demo.sts";
  say(std::string("   parent: ended the channel with QZ_StatusEndFile; demo.sts ") +
      (std::filesystem::exists(path) ? "is still there" : "is gone"));
}

}  // namespace

int run_demo(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  // The second check runs only when parse succeeded; whichever one fails has put the exit status
  // into status.
  if (!parse(kCommand, argc, argv, {{"answer", true}}, &args, &status) ||
      !expect_positional(kCommand, args, {}, 0, &status)) {
    return status;
  }
  // Must come before the folder is made: the child works in the parent's folder, and the parent
  // removes it.
  if (args.has("answer")) return child_side(args.get("answer"));
  const std::string folder = make_temporary_folder("qzutil-demo-");
  if (folder.empty()) return failure(kCommand, "cannot create a temporary folder: " + error_text(errno));
  say("qzutil demo: working in " + folder);
  int result = kSuccess;
  try {
    conversion_step(folder);
    journal_step(folder);
    status_step(folder);
  } catch (const DemoError& e) {
    result = failure(kCommand, e.message);
  }
  // With an error_code argument remove_all reports a file system error there instead of throwing,
  // so trouble in the cleanup does not replace the result of the steps.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  say("removed " + folder);
  return result;
}

}  // namespace cli
