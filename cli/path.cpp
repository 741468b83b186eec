// qzutil path split: the library's decomposition of a Windows path.
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

const Command kCommand = {"path",
R"(Usage: qzutil path split PATH

Prints the pieces of a Windows path as the library takes it apart: the drive
(the first two characters), the folder, the file name and the extension
(QZ_SplitPathW), one per line, and the folder part in front of the last
backslash (QZ_GetDirectoryNameW). Only the backslash separates folders here;
the path is a text and the file system is not consulted. PATH may have at most
259 characters.

Options:
  -h, --help  show this help

Exit status: 0 done, 2 bad usage (a missing, empty or too long PATH).

Example:
  qzutil path split 'C:\data\sub\report.txt'
)"};

constexpr size_t kPiece = 260;  // the library's fixed size of each piece

}  // namespace

int run_path(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {}, &args, &status)) return status;
  if (args.positional.empty()) return usage_error(kCommand, "missing action (split)");
  // The action is tested before the number of arguments, so that a wrong action is named in the
  // message even when PATH is missing too.
  if (args.positional[0] != "split") {
    return usage_error(kCommand, "unknown action '" + args.positional[0] + "' (use split)");
  }
  if (!expect_positional(kCommand, args, {"split", "PATH"}, 2, &status)) return status;
  const wstring path = to_utf16(args.positional[1]);
  if (path.empty()) return usage_error(kCommand, "PATH is empty");
  // The size counts UTF-16 units, so a character that needs a surrogate pair counts as two. A path
  // of 259 units and its terminator fill a piece of 260 exactly; 260 units are refused.
  if (path.size() >= kPiece) return usage_error(kCommand, "PATH is longer than 259 characters");

  WCHAR drive[kPiece], dir[kPiece], fname[kPiece], ext[kPiece], folder[kPiece];
  // The split is given no capacities, so the length check has to come before it; each array has
  // room for the whole path.
  QZ_SplitPathW(path.c_str(), drive, dir, fname, ext);
  // Starts as the empty text, so that the output below reads a terminated string even if the call
  // writes nothing; its result is not looked at.
  folder[0] = 0;
  QZ_GetDirectoryNameW(path.c_str(), folder, static_cast<int>(kPiece));
  write_text(stdout, "drive: " + to_utf8(drive) + "\ndir: " + to_utf8(dir) + "\nfname: " + to_utf8(fname) +
                        "\next: " + to_utf8(ext) + "\nfolder: " + to_utf8(folder) + "\n");
  return kSuccess;
}

}  // namespace cli
