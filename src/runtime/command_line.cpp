#include "runtime/command_line.h"

namespace qz {

namespace {

constexpr WCHAR kQuote = WCHAR('"');
constexpr WCHAR kBackslash = WCHAR('\\');

bool is_separator(WCHAR c) noexcept { return c == WCHAR(' ') || c == WCHAR('\t'); }

const WCHAR* skip_separators(const WCHAR* p) noexcept {
  while (is_separator(*p)) ++p;
  return p;
}

// Writes units to out and counts them; with a null out it only counts.
class Sink {
 public:
  explicit Sink(WCHAR* out) noexcept : out_(out) {}
  void put(WCHAR c, size_t times = 1) noexcept {
    for (size_t i = 0; i < times; ++i) {
      if (out_) out_[length_] = c;
      ++length_;
    }
  }
  size_t length() const noexcept { return length_; }
  // Terminates the units written; returns their number.
  size_t finish() noexcept {
    if (out_) out_[length_] = 0;
    return length_;
  }

 private:
  WCHAR* out_;
  size_t length_ = 0;
};

// Reads the program at p into sink; returns where the next argument starts.
const WCHAR* parse_program(const WCHAR* p, Sink& sink) noexcept {
  if (*p == kQuote) {
    for (++p; *p && *p != kQuote; ++p) sink.put(*p);
    if (*p == kQuote) ++p;
  } else {
    for (; *p && !is_separator(*p); ++p) sink.put(*p);
  }
  return skip_separators(p);
}

// Reads an argument after the program at p into sink; returns where the next
// argument starts.
const WCHAR* parse_argument(const WCHAR* p, Sink& sink) noexcept {
  bool in_quotes = false;
  size_t backslashes = 0;  // a run not yet written: its meaning depends on what follows
  for (;;) {
    const WCHAR c = *p;
    if (c == 0 || (!in_quotes && is_separator(c))) break;
    if (c == kBackslash) {
      ++backslashes;
      ++p;
      continue;
    }
    if (c == kQuote) {
      sink.put(kBackslash, backslashes / 2);
      if (backslashes % 2 == 1) {
        sink.put(kQuote);
        ++p;
      } else if (in_quotes && p[1] == kQuote) {
        sink.put(kQuote);
        in_quotes = false;
        p += 2;
      } else {
        in_quotes = !in_quotes;
        ++p;
      }
      backslashes = 0;
      continue;
    }
    sink.put(kBackslash, backslashes);
    backslashes = 0;
    sink.put(c);
    ++p;
  }
  sink.put(kBackslash, backslashes);
  return skip_separators(p);
}

const WCHAR* parse(const WCHAR* p, bool program, Sink& sink) noexcept {
  return program ? parse_program(p, sink) : parse_argument(p, sink);
}

bool holds(const WCHAR* text, bool (*test)(WCHAR)) noexcept {
  for (; *text; ++text)
    if (test(*text)) return true;
  return false;
}

bool is_quote(WCHAR c) noexcept { return c == kQuote; }
bool needs_quotes(WCHAR c) noexcept { return is_separator(c) || c == kQuote; }

// The program is read up to the next quote when quoted, so it can only be
// quoted when it holds no quote; unquoted it may hold quotes but no blank or
// tab, and must not begin with a quote.
size_t quote_program(const WCHAR* program, WCHAR* out) noexcept {
  Sink w(out);
  const bool has_quote = holds(program, is_quote);
  if (*program && !holds(program, is_separator) && *program != kQuote) {
    for (const WCHAR* p = program; *p; ++p) w.put(*p);
    return w.length();
  }
  w.put(kQuote);
  for (const WCHAR* p = program; *p; ++p)
    if (!has_quote || *p != kQuote) w.put(*p);
  w.put(kQuote);
  return w.length();
}

}  // namespace

size_t CommandLineCursor::length() const noexcept {
  Sink sink(nullptr);
  parse(next_, program_, sink);
  return sink.finish();
}

void CommandLineCursor::read(WCHAR* out) noexcept {
  Sink sink(out);
  next_ = parse(next_, program_, sink);
  sink.finish();
  program_ = false;
}

size_t count_arguments(const WCHAR* line) noexcept {
  size_t count = 0;
  for (CommandLineCursor cursor(line); !cursor.at_end(); cursor.read(nullptr)) ++count;
  return count;
}

size_t quote_argument(const WCHAR* argument, bool program, WCHAR* out) noexcept {
  if (program) return quote_program(argument, out);
  Sink w(out);
  if (*argument && !holds(argument, needs_quotes)) {
    for (const WCHAR* p = argument; *p; ++p) w.put(*p);
    return w.length();
  }
  // Inside quotes a run of backslashes is literal unless a quote follows: then
  // (and before the closing quote) it is doubled, and a quote of the argument
  // gets one more backslash.
  w.put(kQuote);
  size_t backslashes = 0;
  for (const WCHAR* p = argument; *p; ++p) {
    if (*p == kBackslash) {
      ++backslashes;
      continue;
    }
    if (*p == kQuote) {
      w.put(kBackslash, 2 * backslashes + 1);
    } else {
      w.put(kBackslash, backslashes);
    }
    backslashes = 0;
    w.put(*p);
  }
  w.put(kBackslash, 2 * backslashes);
  w.put(kQuote);
  return w.length();
}

}  // namespace qz
