// qzutil date check: the library's range checks of date and date-time texts.
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

// Tells whether a date or date-time lies between two bounds by handing the texts to the library as
// UTF-16. Two independent choices pick one of four library calls: whether all the texts contain a
// 'T', and whether a tested text was given or the current time is used. The library's single
// integer then decides both the printed word and the exit status, with a negative value meaning
// that a text could not be read.
const Command kCommand = {"date",
R"(Usage: qzutil date check FIRST LAST [TESTED] [--exclusive]

Tells whether TESTED (or, without it, the current local time) lies within the
range from FIRST to LAST, read as local time. When every text is a date-time
such as 2011-03-09T14:05:09 or 2011-03-09T14:05:09.500, they are compared as
they stand (QZ_CheckStringDateTimeW, QZ_CheckStringCurrentDateTimeW).
Otherwise they are dates such as 2011-03-09 (QZ_CheckStringDateW,
QZ_CheckStringCurrentDateW): the range runs from 00:00:00 on FIRST to 23:59:59
on LAST and a tested date stands for its noon; a date that carries its own time
after a T keeps it.

Prints "inside" or "outside".

Options:
  --exclusive  a value equal to a bound is outside (default: inside)
  -h, --help   show this help

Exit status: 0 inside, 1 outside (also when FIRST lies after LAST),
2 bad usage or a text that is not a valid date or date-time.

Examples:
  qzutil date check 2011-03-01 2011-03-31 2011-03-09
  qzutil date check 2011-03-09T09:00:00 2011-03-09T17:30:00 2011-03-09T18:00:00
)"};

}  // namespace

int run_date(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"exclusive", false}}, &args, &status)) return status;
  if (args.positional.empty()) return usage_error(kCommand, "missing action (check)");
  if (args.positional[0] != "check") {
    return usage_error(kCommand, "unknown action '" + args.positional[0] + "' (use check)");
  }
  // The code below reads positionals 1 and 2 unconditionally and takes a count of 4 to mean that
  // TESTED was given, so this check has to come first.
  if (!expect_positional(kCommand, args, {"check", "FIRST", "LAST", "TESTED"}, 3, &status)) return status;
  const wstring first = to_utf16(args.positional[1]);
  const wstring last = to_utf16(args.positional[2]);
  const bool with_tested = args.positional.size() == 4;
  const wstring tested = with_tested ? to_utf16(args.positional[3]) : wstring();
  // Date-times when every text holds a time; otherwise dates, where a bound or
  // the tested text may still carry its own time after a T.
  bool date_time = true;
  // Starts at 1 to skip the action word. One text without a 'T' is enough to choose the date
  // calls: with 2011-03-01, 2011-03-31 and 2011-03-09T14:05:09 the flag ends up false.
  for (size_t i = 1; i < args.positional.size(); ++i) {
    if (args.positional[i].find('T') == std::string::npos) date_time = false;
  }
  // The library's flag has the opposite sense of the option: 1 lets a value equal to a bound count
  // as inside.
  const int inclusive = args.has("exclusive") ? 0 : 1;
  int result;
  if (date_time) {
    result = with_tested ? QZ_CheckStringDateTimeW(first.c_str(), last.c_str(), tested.c_str(), inclusive)
                         : QZ_CheckStringCurrentDateTimeW(first.c_str(), last.c_str(), inclusive);
  } else {
    result = with_tested ? QZ_CheckStringDateW(first.c_str(), last.c_str(), tested.c_str(), inclusive)
                         : QZ_CheckStringCurrentDateW(first.c_str(), last.c_str(), inclusive);
  }
  // Has to precede the output, which would otherwise print "outside" for a text that is not valid.
  if (result < 0) {
    return failure(kCommand, date_time ? "a text is not a valid date-time (yyyy-mm-ddThh:mm:ss[.mmm])"
                                       : "a text is not a valid date (yyyy-mm-dd, or with a time after a T)");
  }
  write_text(stdout, result == 1 ? "inside\n" : "outside\n");
  return result == 1 ? kSuccess : kNegative;
}

}  // namespace cli
