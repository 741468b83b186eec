// qzutil journal: appends a time-stamped line to a journal file.
#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "unicode.h"

namespace cli {

namespace {

const Command kCommand = {"journal",
R"(Usage: qzutil journal NAME MESSAGE [--utf16] [--sep C]

Appends the line "DATE TIME > MESSAGE" (local time, for instance
"2011/04/05 09:03:07 > started") to the journal file NAME, as every program
using the library does with QZ_JournalOutW. The file lies in the folder named
by the environment variable QZ_JOURNAL_PATH, or TEMP when that is unset or
empty (on Linux then TMPDIR, then /tmp); NAME may hold subfolders, separated
by / or \, which are created when missing. Lines end with CR LF.

Options:
  --utf16     write a UTF-16 file (little-endian, FF FE at the start of a new
              file) instead of a Shift-JIS file
  --sep C     the date separator, one character (default /)
  -h, --help  show this help

The message is given in UTF-8 and stored in the file's encoding; a character
without a Shift-JIS form is stored as '?' in a Shift-JIS journal.

Exit status: 0 the line was written, 2 bad usage or the journal could not be
written (the folder cannot be created, or the file is open elsewhere).

Example:
  QZ_JOURNAL_PATH=/var/tmp/myapp qzutil journal app.log "backup finished"
)"};

}  // namespace

int run_journal(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"utf16", false}, {"sep", true}}, &args, &status) ||
      !expect_positional(kCommand, args, {"NAME", "MESSAGE"}, 2, &status)) {
    return status;
  }
  // The library finds the journal's own folder, to create it, in front of the
  // last backslash; on Linux the slash separates as well, so it is passed on as
  // a backslash and "2011/app.log" gets its folder 2011 too.
  wstring name = to_utf16(args.positional[0]);
  for (WCHAR& c : name) {
    if (c == WCHAR('/')) c = WCHAR('\\');
  }
  const wstring message = to_utf16(args.positional[1]);
  const wstring separator = to_utf16(args.get("sep", "/"));
  if (name.empty()) return usage_error(kCommand, "NAME is empty");
  if (separator.size() != 1) return usage_error(kCommand, "--sep takes exactly one character");
  // The line is the message and 22 characters of date and time.
  const DWORD capacity = static_cast<DWORD>(message.size() + 23);
  const DWORD encoding = args.has("utf16") ? 1 : 0;
  if (!QZ_JournalOutW(name.c_str(), message.c_str(), capacity, encoding, separator[0])) {
    return failure(kCommand, "could not append to the journal '" + args.positional[0] +
                                 "' (check QZ_JOURNAL_PATH or TEMP, and that no other program "
                                 "holds the file open)");
  }
  return kSuccess;
}

}  // namespace cli
