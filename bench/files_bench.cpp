// Text files: line reads and writes through the library against what a caller
// would otherwise write: a raw fgets / fputs loop over the same bytes, and fgets
// plus ICU's per-line decode for the converting read. A 50 MB file of CR LF
// lines (Japanese prose and ASCII) in Shift-JIS and in UTF-16; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qzutil.h"

namespace {

// Times whole passes over a file, line by line, through the library and through plain stdio, then
// prints the library's speed relative to the alternative. build_corpus() writes the two input
// files and keeps the same lines in memory for the write benchmarks, all reached through the
// global `corpus`. That pointer is valid only between build_corpus() and remove_corpus(), so main
// runs the benchmarks between those calls. RatioReporter stores each rate under its benchmark
// name, and main looks the pairs up by those names.
constexpr size_t kTargetSize = 50u * 1000u * 1000u;
// The caller's line buffer, in units. A converting read zero-fills the whole
// buffer after the text, as the character-code conversions do, so its cost
// grows with the capacity; the converting read also runs at 256 and 4096.
constexpr int kCapacity = 1024;

// The four vectors run in parallel, one entry per line of the files. The sizes are those of the
// complete files, with line ends and, for UTF-16, the byte order mark.
struct Corpus {
  std::string folder;
  std::string sjis_path, utf16_path, out_path;
  std::vector<std::string> sjis_lines;      // without line ends
  std::vector<std::u16string> wide_lines;   // without line ends
  std::vector<std::string> sjis_raw_lines;  // with CR LF, as fputs would write them
  std::vector<std::string> utf16_raw_lines; // with CR LF, UTF-16LE bytes
  size_t sjis_size = 0, utf16_size = 0;
};

Corpus* corpus = nullptr;

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void build_corpus() {
  corpus = new Corpus;
  const char* tmp = std::getenv("TMPDIR");
  char pattern[512];
  // An unset or empty TMPDIR falls back to /tmp. If the path is too long for the buffer, the X's
  // are cut off and mkdtemp fails, which ends the program.
  std::snprintf(pattern, sizeof pattern, "%s/qz_files_bench_XXXXXX", tmp && *tmp ? tmp : "/tmp");
  // mkdtemp replaces the X's in place and creates the folder, so concurrent runs get separate
  // ones.
  if (!mkdtemp(pattern)) std::abort();
  corpus->folder = pattern;
  corpus->sjis_path = corpus->folder + "/sjis.txt";
  corpus->utf16_path = corpus->folder + "/utf16.txt";
  corpus->out_path = corpus->folder + "/out.txt";

  const std::u16string prose[] = {
      u"吾輩は猫である。名前はまだ無い。",
      u"どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
      u"The quick brown fox jumps over the lazy dog, 0123456789 times.",
      u"吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。",
      u"ASCII line with some punctuation: (a, b); [c] {d} <e> #f %g &h *i",
      u"",
      u"この書生というのは時々我々を捕えて煮て食うという話である。Mixed 日本語 and English text.",
  };
  // FF FE is the byte order mark of little-endian UTF-16.
  std::string sjis_file, utf16_file = "\xFF\xFE";
  // Repeats the prose lines in turn until the Shift-JIS text reaches the target. The UTF-16 file
  // gets the same lines and therefore its own size: ASCII characters take twice the bytes,
  // double-byte ones the same.
  for (size_t i = 0; sjis_file.size() < kTargetSize; ++i) {
    const std::u16string& wide = prose[i % (sizeof prose / sizeof prose[0])];
    char narrow[1024] = {};
    // An empty line needs no conversion; the zeroed buffer already holds the empty string.
    if (!wide.empty()) QZ_UNICODE2SJIS(wide.c_str(), narrow, sizeof narrow);
    corpus->sjis_lines.push_back(narrow);
    corpus->wide_lines.push_back(wide);
    const std::string raw = std::string(narrow) + "\r\n";
    corpus->sjis_raw_lines.push_back(raw);
    sjis_file += raw;
    std::u16string units = wide + u"\r\n";
    // Copies the units in the machine's own byte order, which matches the mark on a little-endian
    // machine. The length is given explicitly because the bytes contain zeros.
    std::string bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    corpus->utf16_raw_lines.push_back(bytes);
    utf16_file += bytes;
  }
  write_file(corpus->sjis_path, sjis_file);
  write_file(corpus->utf16_path, utf16_file);
  corpus->sjis_size = sjis_file.size();
  corpus->utf16_size = utf16_file.size();
}

// The files go first, since a folder can be removed only when empty. out.txt is absent if no write
// benchmark was selected; that call then fails without effect.
void remove_corpus() {
  std::remove(corpus->sjis_path.c_str());
  std::remove(corpus->utf16_path.c_str());
  std::remove(corpus->out_path.c_str());
  std::remove(corpus->folder.c_str());
  delete corpus;
}

// ---- Reads ------------------------------------------------------------------

void raw_fgets(benchmark::State& state, const std::string& path, size_t size) {
  std::vector<char> line(kCapacity);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t lines = 0;
    while (std::fgets(line.data(), kCapacity, f)) ++lines;
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_RawFgets_ShiftJis(benchmark::State& state) { raw_fgets(state, corpus->sjis_path, corpus->sjis_size); }
// fgets works on bytes, so it stops after the 0x0A of a line feed and the 0x00 that completes the
// unit starts the next read. The same bytes are still read, and the line count is not used as a
// result.
void BM_RawFgets_Utf16(benchmark::State& state) { raw_fgets(state, corpus->utf16_path, corpus->utf16_size); }

void BM_GetsA_ShiftJis(benchmark::State& state) {
  std::vector<char> line(kCapacity);
  for (auto _ : state) {
    // The last argument matches the file's encoding in these benchmarks: 0 with the Shift-JIS
    // file, 1 with the UTF-16 file.
    QZ_TEXTFILE* file = QZ_TextFileOpenA(corpus->sjis_path.c_str(), "r", 0);
    size_t lines = 0;
    while (QZ_TextFileGetsA(file, line.data(), kCapacity)) ++lines;
    QZ_TextFileClose(file);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->sjis_size));
}

// Reads UTF-16 into UTF-16 units, so it is set against the raw read of the same file and not
// against ICU.
void BM_GetsW_Utf16(benchmark::State& state) {
  std::vector<WCHAR> line(kCapacity);
  for (auto _ : state) {
    QZ_TEXTFILE* file = QZ_TextFileOpenA(corpus->utf16_path.c_str(), "r", 1);
    size_t lines = 0;
    while (QZ_TextFileGetsW(file, line.data(), kCapacity)) ++lines;
    QZ_TextFileClose(file);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf16_size));
}

// What a caller would write without the library: fgets, cut the line end, and
// ICU's Shift-JIS (windows-31j) converter on each line.
void BM_FgetsIcu_ShiftJisToUtf16(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened once for all lines, so the loop pays only for the conversions.
  UConverter* converter = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("no ICU converter");
    return;
  }
  std::vector<char> line(kCapacity);
  std::vector<UChar> wide(kCapacity);
  for (auto _ : state) {
    FILE* f = std::fopen(corpus->sjis_path.c_str(), "rb");
    size_t units = 0;
    while (std::fgets(line.data(), kCapacity, f)) {
      size_t length = std::strlen(line.data());
      while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
      // ICU functions return at once when the status already holds an error, so one bad line would
      // otherwise stop the conversion of those after it.
      status = U_ZERO_ERROR;
      units += static_cast<size_t>(ucnv_toUChars(converter, wide.data(), kCapacity, line.data(),
                                                 static_cast<int32_t>(length), &status));
    }
    std::fclose(f);
    benchmark::DoNotOptimize(units);
  }
  ucnv_close(converter);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->sjis_size));
}

// The capacity comes from the registered argument and sizes the buffer too, so the runs differ
// only in the room given to each read.
void BM_GetsW_ShiftJis(benchmark::State& state) {
  const int capacity = static_cast<int>(state.range(0));
  std::vector<WCHAR> line(static_cast<size_t>(capacity));
  for (auto _ : state) {
    QZ_TEXTFILE* file = QZ_TextFileOpenA(corpus->sjis_path.c_str(), "r", 0);
    size_t lines = 0;
    while (QZ_TextFileGetsW(file, line.data(), capacity)) ++lines;
    QZ_TextFileClose(file);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->sjis_size));
}

// ---- Writes -----------------------------------------------------------------

void raw_write(benchmark::State& state, const std::vector<std::string>& lines, size_t size, bool text) {
  for (auto _ : state) {
    FILE* f = std::fopen(corpus->out_path.c_str(), "wb");
    for (const std::string& line : lines) {
      if (text) {
        // fputs stops at the first zero byte. UTF-16 text has one in each ASCII character, so
        // those lines take the fwrite branch with an explicit length.
        std::fputs(line.c_str(), f);
      } else {
        std::fwrite(line.data(), 1, line.size(), f);
      }
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_RawFputs_ShiftJis(benchmark::State& state) {
  raw_write(state, corpus->sjis_raw_lines, corpus->sjis_size, true);
}
void BM_RawFwrite_Utf16(benchmark::State& state) {
  raw_write(state, corpus->utf16_raw_lines, corpus->utf16_size, false);
}

void BM_PutsA_ShiftJis(benchmark::State& state) {
  for (auto _ : state) {
    QZ_TEXTFILE* file = QZ_TextFileOpenA(corpus->out_path.c_str(), "w", 0);
    // These lines carry no CR LF, unlike the ones raw_write gets, while the byte count below
    // includes the line ends, as it does for fputs.
    for (const std::string& line : corpus->sjis_lines) QZ_TextFilePutsA(file, line.c_str());
    QZ_TextFileClose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->sjis_size));
}

void BM_PutsW_Utf16(benchmark::State& state) {
  for (auto _ : state) {
    QZ_TEXTFILE* file = QZ_TextFileOpenA(corpus->out_path.c_str(), "w", 1);
    for (const std::u16string& line : corpus->wide_lines) QZ_TextFilePutsW(file, line.c_str());
    QZ_TextFileClose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus->utf16_size));
}

// Keeps each run's throughput for the ratios: the median when the runs are
// repeated (--benchmark_repetitions), else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Aggregate) {
        // run_name leaves out the "_median" ending, so the median lands under the same key as the
        // plain runs and replaces their value. Without repetitions the plain run's value stays.
        if (run.aggregate_name == "median") rates[run.run_name.str()] = it->second.value;
      } else {
        rates[run.benchmark_name()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // In bytes per second; main divides by 10^6 when printing.
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(BM_RawFgets_ShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetsA_ShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFgets_Utf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetsW_Utf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsIcu_ShiftJisToUtf16)->Unit(benchmark::kMillisecond);
// Each argument is added to the name, giving "/256", "/1024" and "/4096", the names main uses for
// the three ratios.
BENCHMARK(BM_GetsW_ShiftJis)->Arg(256)->Arg(kCapacity)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFputs_ShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutsA_ShiftJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFwrite_Utf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutsW_Utf16)->Unit(benchmark::kMillisecond);

// The options are read before the corpus is built, so a call that only asks for help writes no
// files. The corpus must exist before the benchmarks run, as they use the pointer without a test.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build_corpus();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Looking up a benchmark that was filtered out yields 0, and the line is then not printed.
  // Otherwise it prints mine / theirs: 900 against 1000 MB/s gives 0.90. The target is only shown
  // beside it and does not affect the exit code.
  auto ratio = [&](const char* name, const char* mine, const char* theirs, double target) {
    const double a = reporter.rates[mine], b = reporter.rates[theirs];
    if (a > 0 && b > 0) {
      std::printf("%-44s %6.2f  (%.0f vs %.0f MB/s, target %.2f)\n", name, a / b, a / 1e6, b / 1e6, target);
    }
  };
  std::printf("\nRatios (library / alternative):\n");
  ratio("GetsA Shift-JIS / raw fgets", "BM_GetsA_ShiftJis", "BM_RawFgets_ShiftJis", 0.90);
  ratio("GetsW UTF-16 / raw fgets", "BM_GetsW_Utf16", "BM_RawFgets_Utf16", 0.90);
  ratio("GetsW Shift-JIS / fgets + ICU per line", "BM_GetsW_ShiftJis/1024", "BM_FgetsIcu_ShiftJisToUtf16", 2.0);
  ratio("  the same with a capacity of 256", "BM_GetsW_ShiftJis/256", "BM_FgetsIcu_ShiftJisToUtf16", 2.0);
  ratio("  the same with a capacity of 4096", "BM_GetsW_ShiftJis/4096", "BM_FgetsIcu_ShiftJisToUtf16", 2.0);
  ratio("PutsA Shift-JIS / raw fputs", "BM_PutsA_ShiftJis", "BM_RawFputs_ShiftJis", 0.60);
  ratio("PutsW UTF-16 / raw fwrite", "BM_PutsW_Utf16", "BM_RawFwrite_Utf16", 0.60);
  remove_corpus();
  benchmark::Shutdown();
  return 0;
}
