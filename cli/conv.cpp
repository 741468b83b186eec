// qzutil conv: converts text between Shift-JIS, UTF-8 and UTF-16, or checks it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arguments.h"
#include "commands.h"
#include "convert.h"

namespace cli {

namespace {

const Command kCommand = {"conv",
R"(Usage: qzutil conv --from ENCODING --to ENCODING [--bom] [FILE|-]
       qzutil conv --check --from ENCODING [FILE|-]

Converts text between Shift-JIS (Windows code page 932, with Windows' exact
mapping), UTF-8 and UTF-16 little-endian, from FILE (or standard input when
FILE is - or missing) to standard output. Large files are streamed in bounded
memory; for inputs over 100 MB a progress line is shown on standard error when
it is a terminal.

ENCODING is sjis, utf8 or utf16 (also shift-jis, cp932, utf-8, utf-16le).

Options:
  --from ENCODING  encoding of the input
  --to ENCODING    encoding of the output
  --bom            start UTF-8 or UTF-16 output with a byte-order mark
  --check          do not convert: report the byte offset of the first
                   character that does not decode as a defined character
                   (in Shift-JIS: an unassigned pair, a lone lead byte, or one
                   of the bytes 0x80, 0xA0, 0xFD-0xFF; in UTF-8: a malformed
                   sequence; in UTF-16: an unpaired surrogate or an odd byte)
  -h, --help       show this help

A byte-order mark at the start of UTF-8 or UTF-16 input is dropped. Malformed
input is replaced, as Windows does: an undefined Shift-JIS pair becomes U+30FB,
malformed UTF-8 or UTF-16 becomes U+FFFD, and a character without a Shift-JIS
form becomes '?'. Use --check to find such places.

Exit status: 0 converted (with --check: every character is defined),
1 with --check: an undefined character was found, 2 bad usage or failure.

Examples:
  qzutil conv --from sjis --to utf8 legacy.txt > legacy.utf8.txt
  qzutil conv --check --from sjis legacy.txt
)"};

constexpr uint64_t kProgressThreshold = uint64_t{100} * 1000 * 1000;

// Shows "qzutil conv: 42% (420 of 1000 MB)" on a terminal, updated by whole percents.
class ProgressLine {
 public:
  explicit ProgressLine(uint64_t total) : total_(total) {}
  ~ProgressLine() {
    if (shown_ >= 0) std::fputc('\n', stderr);
  }
  void operator()(uint64_t done) {
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\rqzutil conv: %3d%% (%llu of %llu MB)", percent,
                 static_cast<unsigned long long>(done / 1000000),
                 static_cast<unsigned long long>(total_ / 1000000));
    std::fflush(stderr);
  }

 private:
  uint64_t total_;
  int shown_ = -1;
};

}  // namespace

int run_conv(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"from", true}, {"to", true}, {"bom", false}, {"check", false}},
             &args, &status) ||
      !expect_positional(kCommand, args, {"FILE"}, 0, &status)) {
    return status;
  }
  const bool check = args.has("check");
  ConvertOptions options;
  if (!args.has("from")) return usage_error(kCommand, "--from is required");
  if (!encoding_from_name(args.get("from"), &options.from)) {
    return usage_error(kCommand, "unknown encoding '" + args.get("from") + "' (use sjis, utf8 or utf16)");
  }
  if (!check && !args.has("to")) return usage_error(kCommand, "--to is required");
  if (args.has("to") && !encoding_from_name(args.get("to"), &options.to)) {
    return usage_error(kCommand, "unknown encoding '" + args.get("to") + "' (use sjis, utf8 or utf16)");
  }
  options.bom = args.has("bom");
  if (options.bom && (check || options.to == Encoding::sjis)) {
    return usage_error(kCommand, "--bom needs --to utf8 or --to utf16");
  }

  const std::string name = args.positional.empty() ? "-" : args.positional[0];
  FILE* in = stdin;
  if (name != "-") {
    in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) return failure(kCommand, "cannot open '" + name + "': " + std::strerror(errno));
  }
  struct stat info;
  uint64_t size = 0;
  if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode)) size = static_cast<uint64_t>(info.st_size);
  ProgressLine line(size);
  Progress progress;
  if (size > kProgressThreshold && isatty(STDERR_FILENO)) progress = [&line](uint64_t done) { line(done); };

  std::string error;
  int result = kSuccess;
  if (check) {
    CheckResult outcome;
    if (!check_stream(in, options.from, progress, &outcome, &error)) {
      result = failure(kCommand, name + ": " + error);
    } else if (outcome.valid) {
      std::printf("valid %s: %llu bytes, every character defined\n", encoding_name(options.from),
                  static_cast<unsigned long long>(outcome.bytes));
    } else {
      std::printf("offset %llu: %s\n", static_cast<unsigned long long>(outcome.offset),
                  outcome.reason.c_str());
      result = kNegative;
    }
  } else if (!convert_stream(in, stdout, options, progress, &error)) {
    result = failure(kCommand, error);
  }
  if (in != stdin) std::fclose(in);
  return result;
}

}  // namespace cli
