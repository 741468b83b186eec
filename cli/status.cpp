// qzutil status: the status channel from the shell, so that a script and a
// program using the library can pass values both ways.
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

const Command kCommand = {"status",
R"(Usage: qzutil status set NAME VALUE [--folder DIR]
       qzutil status get NAME [--folder DIR]
       qzutil status wait NAME VALUE [--folder DIR] [--timeout MS]
       qzutil status end NAME [--folder DIR] [--wait]

A status channel is a small file, NAME in the folder DIR (default: the folder
named by TEMP; on Linux then TMPDIR, then /tmp), through which processes pass
one current value. Programs use it with QZ_StatusCreateFileW and the other
QZ_Status functions; these commands are the same channel for scripts.

  set   replaces the value with VALUE
  get   prints the value and a line end
  wait  waits until the value is VALUE: exit status 0 when it is (also when it
        already was), 1 when nothing in the folder was written for MS
        milliseconds, 2 on failure
  end   closes the channel and deletes its file; when another process still has
        the channel open the file stays, and that process's end deletes it

set and wait create a channel that does not exist, with the empty value, and
leave it in place; get reports a missing channel and creates nothing; end
removes the channel.

Options:
  --folder DIR  the folder of the channel; it must exist
  --timeout MS  with wait: the quiet time that ends the wait, in milliseconds
                (default: wait without limit); every write in the folder that
                does not give the value starts the time again
  --wait        with end: retry the deletion every half second until the other
                side has closed the channel (without limit)
  -h, --help    show this help

Values are texts, given and printed in UTF-8 and stored in Shift-JIS; a
character without a Shift-JIS form is stored as '?'.

Exit status: 0 done (wait: the value matched), 1 wait: timed out, get: no such
channel, 2 bad usage or failure (the folder is missing, the file cannot be read
or written).

Example:
  qzutil status set job.sts RUNNING --folder /var/tmp
  qzutil status wait job.sts DONE --folder /var/tmp --timeout 60000
)"};

// The channel stays open until the command exits: the library's only way of
// letting go of a channel is to end it, which deletes the file, and the value
// must outlive set, get and wait. The system closes the file at exit.
QZ_STATUSFILE* g_channel = nullptr;

// Opens the channel that the actions of run_status then use through g_channel. On false, status
// already holds the exit status and the message has been given, so the caller just returns it. A
// missing channel is created here, so an action that must not create one has to look for the file
// first.
bool open_channel(const Arguments& args, int* status) {
  const std::string& name = args.positional[1];
  if (name.empty()) {
    *status = usage_error(kCommand, "NAME is empty");
    return false;
  }
  const wstring wide_name = to_utf16(name);
  const wstring folder = to_utf16(args.get("folder"));
  // Without --folder the library gets null and picks its own default; the wide strings only have
  // to live until the call returns.
  g_channel = QZ_StatusCreateFileW(wide_name.c_str(), args.has("folder") ? folder.c_str() : nullptr);
  if (g_channel == nullptr) {
    *status = failure(kCommand, "cannot open the status channel '" + name + "'" +
                                    (args.has("folder") ? " in '" + args.get("folder") + "'" : "") +
                                    " (the folder must exist and be writable)");
    return false;
  }
  return true;
}

// The folder as a text, for the existence check and for messages. open_channel passes null for the
// default instead, so default_status_folder must name the same folder the library picks, or get
// would look in one place and open in another.
std::string channel_folder(const Arguments& args) {
  return args.has("folder") ? args.get("folder") : default_status_folder();
}

// Whether the channel's file is there; the library would create it.
bool channel_exists(const Arguments& args) {
  // The parts are joined with a backslash on every system, so QZ_CheckFileW receives the path in
  // its Windows form.
  const wstring path = to_utf16(channel_folder(args) + "\\" + args.positional[1]);
  return QZ_CheckFileW(path.c_str()) == 1;
}

// The whole value: reads with a growing buffer until the text is shorter than it.
bool read_value(std::string* value) {
  // The capacities run 4096, 16384 and so on up to 2^30, ten sizes in all, and the largest still
  // fits the int parameter. Each round reads the value anew, so the result comes from a single
  // read and is not pieced together.
  for (size_t capacity = 4096; capacity <= (size_t{1} << 30); capacity *= 4) {
    std::vector<char> buffer(capacity);
    if (!QZ_StatusGetStringA(g_channel, buffer.data(), static_cast<int>(capacity))) return false;
    const std::string text(buffer.data());
    // A text that fills the buffer may have been cut, so it is read again with more room: with
    // 4096 bytes, a text of 4094 is accepted and one of 4095 goes on to the next size.
    if (text.size() < capacity - 1) {
      *value = sjis_to_utf8(text);
      return true;
    }
  }
  // A value too long for the largest buffer is reported like a failed read.
  return false;
}

}  // namespace

// The whole command line is checked before the channel is touched, so a wrong option or count
// leaves no new file behind. After that each action works on the one open channel and returns its
// own exit status.
int run_status(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"folder", true}, {"timeout", true}, {"wait", false}}, &args,
             &status)) {
    return status;
  }
  if (args.positional.empty()) return usage_error(kCommand, "missing action (set, get, wait or end)");
  const std::string action = args.positional[0];
  const bool with_value = action == "set" || action == "wait";
  if (!with_value && action != "get" && action != "end") {
    return usage_error(kCommand, "unknown action '" + action + "' (use set, get, wait or end)");
  }
  // The list gives both the names for the messages and the number of arguments wanted: three for
  // set and wait, two for get and end.
  const std::vector<const char*> names =
      with_value ? std::vector<const char*>{"action", "NAME", "VALUE"} : std::vector<const char*>{"action", "NAME"};
  if (!expect_positional(kCommand, args, names, names.size(), &status)) return status;
  if (args.has("timeout") && action != "wait") return usage_error(kCommand, "--timeout belongs to wait");
  if (args.has("wait") && action != "end") return usage_error(kCommand, "--wait belongs to end");
  DWORD timeout = 0xFFFFFFFF;  // no limit
  if (args.has("timeout")) {
    uint64_t ms = 0;
    // The upper limit is one below 0xFFFFFFFF, so that no number given by the user can turn into
    // the value for waiting without limit. 0 is accepted.
    if (!parse_unsigned(args.get("timeout"), 0xFFFFFFFE, &ms)) {
      return usage_error(kCommand, "--timeout takes milliseconds, 0 to 4294967294");
    }
    timeout = static_cast<DWORD>(ms);
  }
  const std::string& name = args.positional[1];
  // This has to happen before open_channel, which would create the file and make every channel
  // seem to exist. An empty NAME skips the check, as the path would then name the folder itself;
  // open_channel reports it as bad usage.
  if (action == "get" && !name.empty() && !channel_exists(args)) {
    write_text(stderr, "qzutil status: no status channel '" + name + "' in '" + channel_folder(args) + "'\n");
    return kNegative;
  }
  // For end this also opens a channel that did not exist; it is then closed and deleted like any
  // other.
  if (!open_channel(args, &status)) return status;

  if (action == "set") {
    const wstring value = to_utf16(args.positional[2]);
    if (!QZ_StatusSetStringW(g_channel, value.c_str())) {
      return failure(kCommand, "could not write the value of '" + name + "'");
    }
    return kSuccess;
  }
  if (action == "get") {
    std::string value;
    if (!read_value(&value)) return failure(kCommand, "could not read the value of '" + name + "'");
    write_text(stdout, value + "\n");
    return kSuccess;
  }
  if (action == "wait") {
    const wstring expected = to_utf16(args.positional[2]);
    // The result has three cases: 0 for a match, 1 for a quiet time that ran out, and the rest for
    // failure. They map to different exit statuses, so a script can tell a timeout from an error.
    const int result = QZ_StatusIsStringWaitW(g_channel, expected.c_str(), timeout);
    if (result == 0) return kSuccess;
    if (result == 1) {
      write_text(stderr, "qzutil status: timed out waiting for '" + args.positional[2] + "' in '" + name + "'\n");
      return kNegative;
    }
    return failure(kCommand, "waiting on '" + name + "' failed");
  }
  // end
  QZ_STATUSFILE* channel = g_channel;
  // Cleared before the call, so that the global does not go on pointing to a channel that has been
  // ended.
  g_channel = nullptr;
  if (!QZ_StatusEndFile(channel, args.has("wait") ? 1 : 0)) {
    return failure(kCommand, "could not close the status channel '" + name + "'");
  }
  return kSuccess;
}

}  // namespace cli
