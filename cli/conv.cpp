// qzutil conv: converts text between Shift-JIS, UTF-8 and UTF-16, or checks it.
#include <cerrno>
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "conv_job.h"
#include "system.h"

namespace cli {

namespace {

// The text states values the code sets elsewhere, so a change there needs one here: the default of
// 100 listed findings is set in run_conv, and the 100 MB from which progress is shown is
// kProgressThreshold in conv_job.cpp.
const Command kCommand = {"conv",
R"(Usage: qzutil conv -f ENCODING -t ENCODING [--strict] [--eol MODE] [--bom]
                   [-o OUT] [FILE...]
       qzutil conv --check -f ENCODING [-t ENCODING] [--max-errors N] [FILE...]

Converts text between Shift-JIS (Windows code page 932, with Windows' exact
mapping), UTF-8 and UTF-16 little-endian. The FILEs are converted one after the
other (standard input when there is none, or for -) to standard output, or to
OUT. Large files are converted by several threads in bounded memory; for inputs
over 100 MB a progress line is shown on standard error when it is a terminal.

ENCODING is sjis, utf8 or utf16 (also shift-jis, cp932, utf-8, utf-16le).

Options:
  -f, --from ENCODING  encoding of the input
  -t, --to ENCODING    encoding of the output
  -o, --output OUT     write the output to the file OUT instead
  --strict             stop at the first character that would be replaced:
                       the message names the file, line, column and byte
                       offset, the output holds everything before it (never
                       part of a character), and the exit status is 1
  --check              convert nothing: list every character that would be
                       replaced, one a line, as FILE:LINE:COLUMN: message, then
                       a summary line with the number of all of them; with -t,
                       also the characters without an exact form in that
                       encoding
  --max-errors N       with --check: list at most N of them (default 100; 0 for
                       all); the count covers all
  --eol MODE           line ends of the output: keep (default), lf, or crlf
  --bom                start UTF-8 or UTF-16 output with a byte-order mark
  -h, --help           show this help

Lines end at LF (CR LF is one line end); lines and columns count characters
from 1. A byte-order mark at the start of UTF-8 or UTF-16 input is dropped.

What is replaced, as Windows does: an undefined Shift-JIS pair or a lead byte
without its second byte becomes U+30FB (the bytes 0x80, 0xA0 and 0xFD-0xFF
become U+0080, U+F8F0 and U+F8F1-U+F8F3); malformed UTF-8 and an unpaired
UTF-16 surrogate become U+FFFD, or '?' in Shift-JIS. A character without a
Shift-JIS form becomes '?' (two for one above U+FFFF, such as an emoji). Some
characters have only a best-fit form from Windows' best-fit table for code page
932, a look-alike: a Latin letter loses its accent (e with acute becomes e,
sharp s becomes s), the copyright sign becomes c, the registered sign R;
--check -t sjis lists them.

Round trips: Shift-JIS to Unicode and back gives the same bytes except for 398
pairs that duplicate other characters (the NEC-selected IBM extensions in rows
0xED-0xEE and some NEC row 13 symbols and IBM extensions 0xFA-0xFC): Unicode
has one character for each pair and Windows encodes it as the other pair.

Exit status: 0 converted (with --check: nothing would be replaced), 1 with
--strict: stopped; with --check: something would be replaced, 2 bad usage, or a
file could not be read or written.

Examples:
  qzutil conv -f sjis -t utf8 legacy.txt > legacy.utf8.txt
  qzutil conv --check -f utf8 -t sjis names.txt
  qzutil conv --strict -f utf8 -t sjis --eol crlf -o names.sjis names.txt
)"};

// Looks up the value of the option `name`. On success only *encoding is set; on an unknown name
// the usage error goes into *status, which the caller must return at once. run_conv tests has()
// itself, so that a missing option gets its own message instead of "unknown encoding ''".
bool encoding_option(const Arguments& args, const char* name, Encoding* encoding, int* status) {
  if (encoding_from_name(args.get(name), encoding)) return true;
  *status = usage_error(kCommand, "unknown encoding '" + args.get(name) + "' (use sjis, utf8 or utf16)");
  return false;
}

// The encoding that --check without --to decodes into.
Encoding decoded_form(Encoding from) { return from == Encoding::utf8 ? Encoding::utf16 : Encoding::utf8; }

}  // namespace

// Fills a Job from the options, runs it and turns the Outcome into a message and an exit status.
// All options are checked before the output is opened: opening with "wb" empties an existing file,
// which a mistyped option must not cause.
int run_conv(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv,
             {{"from", true, 'f'}, {"to", true, 't'}, {"output", true, 'o'}, {"bom", false}, {"check", false},
              {"strict", false}, {"max-errors", true}, {"eol", true}},
             &args, &status)) {
    return status;
  }
  Job job;
  // With both options given this picks check, but the next line refuses the pair, so the choice
  // does not reach run_job.
  job.mode = args.has("check") ? Mode::check : args.has("strict") ? Mode::strict : Mode::convert;
  if (args.has("check") && args.has("strict")) return usage_error(kCommand, "--check and --strict exclude each other");
  if (!args.has("from")) return usage_error(kCommand, "--from is required");
  if (!encoding_option(args, "from", &job.from, &status)) return status;
  if (job.mode != Mode::check && !args.has("to")) return usage_error(kCommand, "--to is required");
  if (args.has("to") && !encoding_option(args, "to", &job.to, &status)) return status;
  // Must follow the parsing of --from, as the default target depends on it. job.to is then set in
  // every mode, which run_job needs for the size of its buffers even when nothing is written.
  if (job.mode == Mode::check && !args.has("to")) job.to = decoded_form(job.from);
  job.bom = args.has("bom");
  // Shift-JIS has no byte-order mark, and a check writes no output to put one in, so --bom is
  // refused with --check even when --to names a Unicode encoding.
  if (job.bom && (job.mode == Mode::check || job.to == Encoding::sjis)) {
    return usage_error(kCommand, "--bom needs --to utf8 or --to utf16");
  }
  if (job.mode == Mode::check && (args.has("output") || args.has("eol"))) {
    return usage_error(kCommand, "--check converts nothing: no --output or --eol");
  }
  if (args.has("max-errors") && job.mode != Mode::check) return usage_error(kCommand, "--max-errors belongs to --check");
  // A Job starts with 0, which means no limit, so the default of 100 has to be set here. An
  // explicit --max-errors 0 puts the 0 back.
  job.max_listed = 100;
  if (args.has("max-errors") && !parse_unsigned(args.get("max-errors"), UINT64_MAX, &job.max_listed)) {
    return usage_error(kCommand, "--max-errors takes a number, 0 for no limit");
  }
  if (args.has("eol")) {
    const std::string eol = args.get("eol");
    if (eol == "lf") {
      job.line_ends = LineEnds::lf;
    } else if (eol == "crlf") {
      job.line_ends = LineEnds::crlf;
    } else if (eol != "keep") {
      // "keep" needs no branch of its own: the Job already holds LineEnds::keep.
      return usage_error(kCommand, "unknown --eol '" + eol + "' (use keep, lf or crlf)");
    }
  }
  std::vector<std::string> names = args.positional;
  if (names.empty()) names.push_back("-");

  // out_name is used in messages, so a file name is quoted and "standard output" is not.
  FILE* out = stdout;
  std::string out_name = "standard output";
  if (args.has("output")) {
    out_name = "'" + args.get("output") + "'";
    out = open_file(args.get("output"), "wb");
    if (out == nullptr) return failure(kCommand, "cannot create " + out_name + ": " + error_text(errno));
  }
  // The callback runs on this thread, in input order, while the job is still going, so a long
  // check prints its findings as they are reached. By then line and column count from 1 within the
  // file.
  const Outcome outcome = run_job(job, names, out, out_name, [&job](const std::string& file, const Finding& f) {
    write_text(stdout, file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + describe(job, f) + "\n");
  });
  // The close comes before the test of outcome.failed, so the file is closed on every path from
  // here. Its own error is reported only when the job had none, so that it does not hide the first
  // cause. A close can fail where the writes did not, since it may still have buffered data to put
  // out.
  if (out != stdout && std::fclose(out) != 0 && !outcome.failed) {
    return failure(kCommand, "write error on " + out_name + ": " + error_text(errno));
  }
  if (outcome.failed) return failure(kCommand, outcome.error);
  // The result of failure() is dropped on purpose: it is used for its message, while a strict stop
  // has the exit status kNegative, the same as a check with findings.
  if (outcome.stopped) {
    const Finding& f = outcome.first;
    failure(kCommand, outcome.stopped_in + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
                          describe(job, f) + "; stopped, " + out_name + " is incomplete");
    return kNegative;
  }
  // For one file a.txt with three findings and --max-errors 2 the line reads "a.txt: 3 characters
  // would be replaced, 2 listed (120 bytes of UTF-8 for Shift-JIS)". Zero is written as "no
  // characters", and the listed part is left out when everything was listed.
  if (job.mode == Mode::check) {
    const std::string where = names.size() == 1 ? (names[0] == "-" ? "<stdin>" : names[0])
                                                : std::to_string(names.size()) + " files";
    std::string summary = where + ": " + (outcome.problems == 0 ? "no" : std::to_string(outcome.problems)) +
                          (outcome.problems == 1 ? " character" : " characters") + " would be replaced";
    if (outcome.listed < outcome.problems) summary += ", " + std::to_string(outcome.listed) + " listed";
    summary += " (" + std::to_string(outcome.bytes) + " bytes of " + encoding_name(job.from);
    // The target is named only if the user gave one; the default from decoded_form would mean
    // nothing to the reader.
    summary += args.has("to") ? std::string(" for ") + encoding_name(job.to) + ")" : std::string(")");
    write_text(stdout, summary + "\n");
    return outcome.problems == 0 ? kSuccess : kNegative;
  }
  return kSuccess;
}

}  // namespace cli
