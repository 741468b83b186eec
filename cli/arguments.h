// The small argument helper every subcommand uses: long options ("--name" or
// "--name=value"), positional arguments, "--help", and the exit-status rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cli {

// Exit status of every subcommand.
enum Exit : int {
  kSuccess = 0,   // done, or the answer is yes
  kNegative = 1,  // a negative answer: outside a range, a timeout, not valid
  kFailure = 2,   // bad usage, or the work could not be done
};

// One option of a subcommand: "--name VALUE" / "--name=VALUE", or a switch.
struct Option {
  const char* name;  // without the leading "--"
  bool takes_value;
  char short_name = 0;  // "-x VALUE" / "-xVALUE" (or "-x" for a switch), when not 0
};

// A subcommand's command line after parsing.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // options given; switches hold ""

  bool has(const char* name) const { return options.count(name) != 0; }
  // The option's value, or `fallback` when it was not given.
  std::string get(const char* name, const std::string& fallback = std::string()) const;
};

// What a subcommand knows about itself for messages and --help.
struct Command {
  const char* name;  // "conv", "status", ...
  const char* help;  // the full --help text, usage line first
};

// Parses argv[1..argc) of a subcommand (argv[0] is its name). "--help" or "-h"
// prints the help on stdout; an unknown option or a missing value prints an
// error on stderr. In these cases it returns false and sets *exit_status
// (kSuccess after the help, kFailure after an error). "--" ends the options;
// "-" and texts such as "-5" (no short option of the command) are positional.
bool parse(const Command& command, int argc, char** argv, const std::vector<Option>& known,
           Arguments* out, int* exit_status);

// Checks the positional arguments against their names (the first `required`
// of them must be given, the others may); prints a usage error that names the
// missing one, or the first extra one, when they do not match.
bool expect_positional(const Command& command, const Arguments& args,
                       const std::vector<const char*>& names, size_t required, int* exit_status);

// "qzutil NAME: MESSAGE" and a hint to --help on stderr; returns kFailure.
int usage_error(const Command& command, const std::string& message);

// "qzutil NAME: MESSAGE" on stderr; returns kFailure.
int failure(const Command& command, const std::string& message);

// Strict decimal readers for option values: the whole text must be the number.
bool parse_unsigned(const std::string& text, uint64_t max, uint64_t* value);
bool parse_signed(const std::string& text, int64_t min, int64_t max, int64_t* value);

}  // namespace cli
