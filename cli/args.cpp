// qzutil args: the argument list of a Windows command line.
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

const Command kCommand = {"args",
R"(Usage: qzutil args LINE

Splits LINE, a Windows command line, into its arguments by the Windows rules
(double quotes group, backslashes before a quote escape it, and the program
name in front follows its own rules), as QZ_CmdLineListW does, and prints one
argument per line. Give LINE as one shell word: put it in single quotes.

Options:
  -h, --help  show this help

Exit status: 0 done, 2 bad usage or the line could not be split.

Example:
  qzutil args '"C:\Program Files\App\app.exe" -a "b c" d'
)"};

}  // namespace

// Collects all the output in one string before writing, so the library's list can be released
// right after.
int run_args(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  // The order matters: the operand count is checked only once parse has succeeded. Whichever call
  // fails has already set status, 0 after --help or 2 after an error, so one return serves both.
  if (!parse(kCommand, argc, argv, {}, &args, &status) ||
      !expect_positional(kCommand, args, {"LINE"}, 1, &status)) {
    return status;
  }
  const wstring line = to_utf16(args.positional[0]);
  QZ_STRLISTW list = {0, nullptr};
  if (!QZ_CmdLineListW(line.c_str(), &list)) return failure(kCommand, "the line could not be split");
  std::string lines;
  // Copies each item as UTF-8, and an empty argument still gives its own empty line. The copying
  // has to be finished before QZ_DeleteStrListW releases the list.
  for (int i = 0; i < list.count; ++i) lines += to_utf8(list.items[i]) + "\n";
  write_text(stdout, lines);
  QZ_DeleteStrListW(&list);
  return kSuccess;
}

}  // namespace cli
