// qzutil: the Qzutil library from the shell. Dispatches to one subcommand.
#include <cstdio>
#include <cstring>

#include <qzutil.h>

#include "arguments.h"
#include "commands.h"

namespace {

struct Entry {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

const Entry kCommands[] = {
    {"conv", cli::run_conv, "convert text between Shift-JIS, UTF-8 and UTF-16, or check it"},
    {"journal", cli::run_journal, "append a time-stamped line to a journal file"},
    {"status", cli::run_status, "set, read, wait for or end a value of a status channel"},
    {"path", cli::run_path, "split a Windows path into drive, folder, name and extension"},
    {"args", cli::run_args, "split a Windows command line into its arguments"},
    {"date", cli::run_date, "check whether a date or date-time lies within a range"},
    {"hex", cli::run_hex, "print a number in hexadecimal, or read a hexadecimal text"},
    {"amount", cli::run_amount, "print a number as a money amount (1,234,567), or read one"},
    {"demo", cli::run_demo, "show the library at work in a temporary folder"},
};

void print_help(FILE* out) {
  std::fputs(
      "Usage: qzutil COMMAND [ARGUMENTS...]\n"
      "\n"
      "The Qzutil library from the shell: Shift-JIS (code page 932) text, journals,\n"
      "status channels between processes, and the library's path, command-line,\n"
      "date and number texts.\n"
      "\n"
      "Commands:\n",
      out);
  for (const Entry& e : kCommands) std::fprintf(out, "  %-8s %s\n", e.name, e.summary);
  std::fputs(
      "\n"
      "'qzutil COMMAND --help' describes a command; after '--' an argument that\n"
      "begins with '--' is not an option. Exit status: 0 success, 1 a negative\n"
      "answer, 2 bad usage or failure.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_help(stderr);
    return cli::kFailure;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
    print_help(stdout);
    return cli::kSuccess;
  }
  if (std::strcmp(name, "--version") == 0) {
    std::puts("qzutil " QZUTIL_VERSION);
    return cli::kSuccess;
  }
  for (const Entry& e : kCommands) {
    if (std::strcmp(name, e.name) == 0) return e.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "qzutil: unknown command '%s'\nTry 'qzutil --help'.\n", name);
  return cli::kFailure;
}
