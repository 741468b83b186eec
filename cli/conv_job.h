// The work of qzutil conv over its inputs: each file is read in chunks of half
// a megabyte cut after a line end, the chunks are converted or checked by worker
// threads, and the results are written and reported in input order. Memory stays
// bounded whatever the size of the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "convert.h"

namespace cli {

enum class Mode {
  convert,  // replace what has no form, as Windows does
  strict,   // stop before the first character that would be replaced
  check,    // convert nothing; find every character that would be replaced
};

enum class LineEnds { keep, lf, crlf };

struct Job {
  Encoding from = Encoding::utf8;
  Encoding to = Encoding::utf8;
  Mode mode = Mode::convert;
  LineEnds line_ends = LineEnds::keep;
  bool bom = false;         // start UTF-8 or UTF-16 output with a byte-order mark
  uint64_t max_listed = 0;  // check: findings to report, 0 for all
};

// A character that would be replaced.
struct Finding {
  uint64_t offset = 0;  // byte offset in its file
  uint64_t line = 0;    // from 1; lines end at LF
  uint64_t column = 0;  // from 1, in characters
  Problem problem = Problem::none;
  unsigned char bytes[4] = {0, 0, 0, 0};  // the character's bytes (its first four)
  unsigned char length = 0;               // how many bytes it has
  std::string becomes;                    // what it becomes in the output
};

// How a run ended.
struct Outcome {
  bool failed = false;       // a file could not be opened, read or written
  std::string error;         // then the message, naming the file
  uint64_t problems = 0;     // check: all findings; strict: 1 when it stopped
  uint64_t listed = 0;       // check: findings reported
  bool stopped = false;      // strict: the conversion stopped at `first`
  std::string stopped_in;    // the file it stopped in
  Finding first;             // strict: the character it stopped at
  uint64_t bytes = 0;        // input bytes read
};

// Called for each finding that is listed (check), with the file's name.
using Report = std::function<void(const std::string& file, const Finding& finding)>;

// Runs `job` over the files `names` in order ("-" is standard input), writing
// the output (not in check mode) to `out`, named `out_name` in messages.
Outcome run_job(const Job& job, const std::vector<std::string>& names, FILE* out, const std::string& out_name,
                const Report& report);

// "85 40": a finding's bytes in hexadecimal.
std::string hex_bytes(const Finding& finding);

// The message of a finding without its place: "undefined Shift-JIS pair (byte
// offset 17: 85 40) -> U+30FB".
std::string describe(const Job& job, const Finding& finding);

}  // namespace cli
