// Command-line splitting with the rules of the Windows splitter
// (CommandLineToArgvW), the library's own code on every platform, and its
// inverse, the quoting that the splitter reads back exactly.
//
// Arguments after the program: only blanks and tabs separate them; a double
// quote starts or ends a quoted run, in which blanks and tabs are kept; 2n
// backslashes before a quote give n backslashes and the quote acts as above,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal;
// inside a quoted run two quotes give one literal quote and end the run.
//
// The program (argument 0) has its own rules: when the line begins with a
// quote, it runs to the next quote and everything in between is taken as it
// stands (the text after that quote starts the next argument, even without a
// blank in between); otherwise it runs to the first blank or tab, quotes and
// backslashes included, so a line beginning with a blank has an empty program.
//
// The empty line has one argument, the empty program; the platform's splitter
// gives the program's own path for it, which the caller supplies.
#pragma once

#include <cstddef>

#include "qzutil.h"

namespace qz {

// Walks the arguments of a terminated command line, program first:
//   for (CommandLineCursor c(line); !c.at_end(); c.read(out)) { c.length() ... }
// The unquoted form of an argument is never longer than its text in the line.
class CommandLineCursor {
 public:
  explicit CommandLineCursor(const WCHAR* line) noexcept : next_(line), program_(true) {}

  // True when no argument is left.
  bool at_end() const noexcept { return !program_ && *next_ == 0; }
  // Units of the next argument, without its terminator.
  size_t length() const noexcept;
  // Writes the next argument and a terminator to out (length() + 1 units) and
  // moves to the one after it.
  void read(WCHAR* out) noexcept;

 private:
  const WCHAR* next_;
  bool program_;
};

// Number of arguments of a command line (at least 1, the program).
size_t count_arguments(const WCHAR* line) noexcept;

// Writes the form of `argument` that splitting reads back as exactly that
// argument, without a terminator, to out (null: only measure); returns its
// units. For the program (`program` true) a text that holds a quote and also
// begins with one or holds a blank or tab has no such form: it is written
// quoted without its quotes.
size_t quote_argument(const WCHAR* argument, bool program, WCHAR* out) noexcept;

}  // namespace qz
