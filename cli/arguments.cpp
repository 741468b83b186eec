/*
 * Turns a subcommand's argv into named options and positional arguments, and checks their number
 * and their numeric values. A caller runs parse first, then expect_positional before it indexes
 * the positional arguments. Both print their own error and set the exit status, so the caller just
 * returns it. The number readers print nothing and leave the wording to the caller.
 */
#include "arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "system.h"

namespace cli {

// Uses find because operator[] would insert a missing name. A given switch yields "", the same as
// the default fallback, so test switches with has.
std::string Arguments::get(const char* name, const std::string& fallback) const {
  auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

// The tests in the loop depend on their order: declared short options come first, so a command
// that declares 'h' takes -h away from the help. An option given twice keeps its last value.
bool parse(const Command& command, int argc, char** argv, const std::vector<Option>& known,
           Arguments* out, int* exit_status) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const Option* short_option = nullptr;
    if (!options_ended && arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      for (const Option& s : known) {
        if (s.short_name != 0 && s.short_name == arg[1]) short_option = &s;
      }
    }
    if (short_option != nullptr) {
      // For an option 'n' that takes a value, "-n5" gives "5", and a bare "-n" takes the next
      // word, even one that starts with a dash.
      std::string value = arg.substr(2);
      if (short_option->takes_value && value.empty()) {
        if (i + 1 >= argc) {
          *exit_status = usage_error(command, "option -" + arg.substr(1, 1) + " needs a value");
          return false;
        }
        value = argv[++i];
      } else if (!short_option->takes_value && !value.empty()) {
        *exit_status = usage_error(command, "option -" + arg.substr(1, 1) + " takes no value");
        return false;
      }
      // Stored under the long name, so has and get need to know one spelling only.
      out->options[short_option->name] = value;
      continue;
    }
    // "-h" is excepted so that it reaches the help test below. "--" also gets past this line, but
    // once it has been seen, even "--help" is positional.
    if (options_ended || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
      out->positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      write_text(stdout, command.help);
      *exit_status = kSuccess;
      return false;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inline_value = false;
    // Splits at the first '=', so "--delimiter==" gives the value "=". inline_value keeps
    // "--type=", an empty value, apart from "--type", which takes the next word.
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      inline_value = true;
    }
    const Option* option = nullptr;
    for (const Option& s : known) {
      if (name == s.name) option = &s;
    }
    if (option == nullptr) {
      *exit_status = usage_error(command, "unknown option --" + name);
      return false;
    }
    if (option->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        *exit_status = usage_error(command, "option --" + name + " needs a value");
        return false;
      }
      value = argv[++i];
    } else if (!option->takes_value && inline_value) {
      *exit_status = usage_error(command, "option --" + name + " takes no value");
      return false;
    }
    out->options[name] = value;
  }
  return true;
}

bool expect_positional(const Command& command, const Arguments& args,
                       const std::vector<const char*>& names, size_t required, int* exit_status) {
  const size_t given = args.positional.size();
  // names[given] names the first operand that is absent, so required must not exceed names.size().
  if (given < required) {
    *exit_status = usage_error(command, std::string("missing ") + names[given]);
    return false;
  }
  if (given > names.size()) {
    *exit_status = usage_error(command, "unexpected argument '" + args.positional[names.size()] + "'");
    return false;
  }
  return true;
}

int usage_error(const Command& command, const std::string& message) {
  write_text(stderr, std::string("qzutil ") + command.name + ": " + message + "\nTry 'qzutil " + command.name +
                        " --help'.\n");
  return kFailure;
}

int failure(const Command& command, const std::string& message) {
  write_text(stderr, std::string("qzutil ") + command.name + ": " + message + "\n");
  return kFailure;
}

bool parse_unsigned(const std::string& text, uint64_t max, uint64_t* value) {
  // UINT64_MAX has 20 digits, so a longer text is refused, leading zeros included.
  if (text.empty() || text.size() > 20) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. After
    // 1844674407370955161 a digit 5 still passes and gives UINT64_MAX, while a 6 is refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  // *value is written on success only, so a caller's default survives a refused text.
  if (result > max) return false;
  *value = result;
  return true;
}

bool parse_signed(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude = 0;
  // The sign is removed first and the rest must be plain digits, so "-", "--5" and "+5" are all
  // refused.
  if (!parse_unsigned(negative ? text.substr(1) : text, UINT64_MAX, &magnitude)) return false;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    // The magnitude 9223372036854775808 does not fit in int64_t, so INT64_MIN is returned directly
    // instead of by negation.
    const int64_t result = magnitude == static_cast<uint64_t>(INT64_MAX) + 1
                               ? INT64_MIN
                               : -static_cast<int64_t>(magnitude);
    if (result < min) return false;
    *value = result;
    return true;
  }
  if (magnitude > static_cast<uint64_t>(max) || static_cast<int64_t>(magnitude) < min) return false;
  *value = static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace cli
