// qzutil: the Qzutil library from the shell. Dispatches to one subcommand.
#include <cstring>
#include <string>
#include <vector>

#include <qzutil.h>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"

namespace cli {

namespace {

// Finds the subcommand named by the first argument in a table and calls its function with an
// argument vector of its own. The same table feeds the help text, so a new row makes a command
// both callable and listed. Requests for general help and the version are answered here, while
// help for one command is passed on to that command as --help. The value returned by the command
// becomes the result of run.
struct Entry {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

const Entry kCommands[] = {
    {"conv", run_conv, "convert text between Shift-JIS, UTF-8 and UTF-16, or check it"},
    {"journal", run_journal, "append a time-stamped line to a journal file"},
    {"status", run_status, "set, read, wait for or end a value of a status channel"},
    {"path", run_path, "split a Windows path into drive, folder, name and extension"},
    {"args", run_args, "split a Windows command line into its arguments"},
    {"date", run_date, "check whether a date or date-time lies within a range"},
    {"hex", run_hex, "print a number in hexadecimal, or read a hexadecimal text"},
    {"amount", run_amount, "print a number as a money amount (1,234,567), or read one"},
    {"demo", run_demo, "show the library at work in a temporary folder"},
};

std::string help_text() {
  std::string text =
      "Usage: qzutil COMMAND [ARGUMENTS...]\n"
      "       qzutil help [COMMAND]\n"
      "\n"
      "The Qzutil library from the shell: Shift-JIS (code page 932) text, journals,\n"
      "status channels between processes, and the library's path, command-line,\n"
      "date and number texts.\n"
      "\n"
      "Commands:\n";
  for (const Entry& e : kCommands) {
    // Pads names to a column of 9: "hex" gets 6 spaces and "journal" 2. A name longer than 9 would
    // make the unsigned subtraction wrap around to a huge count.
    text += "  " + std::string(e.name) + std::string(9 - std::strlen(e.name), ' ') + e.summary + "\n";
  }
  text +=
      "\n"
      "'qzutil COMMAND --help' (or 'qzutil help COMMAND') describes a command;\n"
      "after '--' an argument that begins with '-' is not an option. Exit status:\n"
      "0 success, 1 a negative answer, 2 bad usage or failure.\n";
  return text;
}

// Needs an exact match and gives null otherwise. The result points into the static table, so it
// stays valid.
const Entry* find_command(const std::string& name) {
  for (const Entry& e : kCommands) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

int unknown_command(const std::string& name) {
  write_text(stderr, "qzutil: unknown command '" + name + "'\nTry 'qzutil --help'.\n");
  return kFailure;
}

// Runs a subcommand with its own argument vector (its name first).
int run_command(const Entry& entry, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  // The pointers refer to this function's own copy of the strings, which lives until the command
  // returns. The vector must not change from here on.
  for (std::string& a : arguments) argv.push_back(&a[0]);
  // Ends the vector with a null pointer as for main; argc does not count it.
  argv.push_back(nullptr);
  return entry.run(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  // Without a command the help goes to stderr with a failure status; when asked for, it goes to
  // stdout with success.
  if (arguments.empty()) {
    write_text(stderr, help_text());
    return kFailure;
  }
  const std::string& name = arguments[0];
  // Comes before the general help, which would otherwise catch this form too. "help hex" runs the
  // hex command with the arguments "hex" and "--help".
  if (name == "help" && arguments.size() >= 2) {
    const Entry* entry = find_command(arguments[1]);
    if (entry == nullptr) return unknown_command(arguments[1]);
    if (arguments.size() > 2) {
      write_text(stderr, "qzutil help: unexpected argument '" + arguments[2] + "'\n");
      return kFailure;
    }
    return run_command(*entry, {arguments[1], "--help"});
  }
  if (name == "--help" || name == "-h" || name == "help") {
    write_text(stdout, help_text());
    return kSuccess;
  }
  if (name == "--version") {
    write_text(stdout, "qzutil " QZUTIL_VERSION "\n");
    return kSuccess;
  }
  const Entry* entry = find_command(name);
  if (entry == nullptr) return unknown_command(name);
  // The name stays in front as argv[0], so "hex print 255" arrives with argc 3.
  return run_command(*entry, arguments);
}

}  // namespace cli
