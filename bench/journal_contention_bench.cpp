// The journal under contention: 32 processes append to one journal file at the
// same time, each calling QZ_JournalOutA in a loop without any retry of its own,
// as a program that logs rarely checks the result. Reported: the share of the
// lines refused (result 0), the longest single call, and whether the file then
// holds exactly the lines that were reported written, each one whole.
//
// Run: journal_contention_bench (the folder lies beside the program's current
// folder; --benchmark_filter=/0 or /1 picks the encoding).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qzutil.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriters = 32;
constexpr int kLinesEach = 400;

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Shared {
  std::atomic<int> ready;
  std::atomic<bool> go;
  std::atomic<long> written;
  std::atomic<long> refused;
  std::atomic<int64_t> longest_ns;
};

// Lines of the file: CR LF separated, narrow or UTF-16 (after its mark); every
// one must end with " > w<writer> l<line>" and have the stamp in front.
long whole_lines(const std::string& bytes, int encoding, long* torn) {
  std::string text;
  if (encoding == 1) {
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return -1;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
  } else {
    text = bytes;
  }
  long lines = 0;
  *torn = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ++*torn;
      break;
    }
    const std::string line = text.substr(start, end - start);
    if (line.size() < 22 || line.compare(19, 3, " > ") != 0 || line.find(" > ", 22) != std::string::npos) ++*torn;
    ++lines;
    start = end + 2;
  }
  return lines;
}

void BM_JournalContention(benchmark::State& state) {
  const int encoding = static_cast<int>(state.range(0));
  const fs::path folder = fs::current_path() / ("qzbench_journal_" + std::to_string(getpid()));
  fs::create_directories(folder);
  setenv("QZ_JOURNAL_PATH", folder.c_str(), 1);
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  Shared* shared = new (memory) Shared{};
  for (auto _ : state) {
    fs::remove(folder / "contended.log");
    shared->ready = 0;
    shared->go = false;
    shared->written = shared->refused = 0;
    shared->longest_ns = 0;
    std::vector<pid_t> children;
    fflush(nullptr);
    for (int w = 0; w < kWriters; ++w) {
      const pid_t child = fork();
      if (child == 0) {
        ++shared->ready;
        while (!shared->go) {
        }
        long written = 0, refused = 0;
        int64_t longest = 0;
        for (int i = 0; i < kLinesEach; ++i) {
          char message[64];
          std::snprintf(message, sizeof message, "w%d l%d", w, i);
          const int64_t start = now_ns();
          const int result = QZ_JournalOutA("contended.log", message, 128, static_cast<DWORD>(encoding), '/');
          const int64_t took = now_ns() - start;
          if (took > longest) longest = took;
          (result == 1 ? written : refused) += 1;
        }
        shared->written += written;
        shared->refused += refused;
        for (int64_t seen = shared->longest_ns; longest > seen && !shared->longest_ns.compare_exchange_weak(seen, longest);) {
        }
        _exit(0);
      }
      children.push_back(child);
    }
    while (shared->ready < kWriters) {
    }
    shared->go = true;
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
  std::ifstream in(folder / "contended.log", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long torn = 0;
  const long lines = whole_lines(bytes, encoding, &torn);
  const double total = static_cast<double>(kWriters) * kLinesEach;
  state.counters["lines"] = total;
  state.counters["refused"] = static_cast<double>(shared->refused);
  state.counters["refused_per_10k"] = static_cast<double>(shared->refused) * 10000.0 / total;
  state.counters["longest_call_ms"] = static_cast<double>(shared->longest_ns) / 1e6;
  state.counters["lines_in_file"] = static_cast<double>(lines);
  state.counters["torn"] = static_cast<double>(torn);
  if (lines != shared->written || torn != 0) state.SkipWithError("the file does not hold exactly the lines written");
  munmap(memory, sizeof(Shared));
  fs::remove_all(folder);
}
BENCHMARK(BM_JournalContention)->ArgName("utf16")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
