// The journal against the ceiling of a log that opens its file on every call
// (open for appending, write the same line, close), and the status channel's
// latency between two processes: from QZ_StatusSetStringA in one to the return
// of a waiting QZ_StatusIsStringWaitA in the other.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "qzutil.h"

namespace fs = std::filesystem;

namespace {

const char kMessage[] = "benchmark line with a message of moderate length";

fs::path bench_folder(const char* what) {
  const fs::path folder = fs::temp_directory_path() / ("qzbench_" + std::to_string(getpid()) + "_" + what);
  fs::create_directories(folder);
  return folder;
}

void BM_JournalOutA(benchmark::State& state) {
  const fs::path folder = bench_folder("journal");
  setenv("QZ_JOURNAL_PATH", folder.c_str(), 1);
  for (auto _ : state) {
    if (QZ_JournalOutA("bench.log", kMessage, 256, 0, '/') != 1) {
      state.SkipWithError("journal write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_JournalOutA);

// The wide member writing the same Shift-JIS line.
void BM_JournalOutW(benchmark::State& state) {
  const fs::path folder = bench_folder("journalw");
  setenv("QZ_JOURNAL_PATH", folder.c_str(), 1);
  const std::basic_string<WCHAR> name(std::begin("bench.log"), std::end("bench.log") - 1);
  const std::basic_string<WCHAR> message(std::begin(kMessage), std::end(kMessage) - 1);
  for (auto _ : state) {
    if (QZ_JournalOutW(name.c_str(), message.c_str(), 256, 0, WCHAR('/')) != 1) {
      state.SkipWithError("journal write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_JournalOutW);

// The same line (date, time, message, CR LF) appended by open, write, close.
void BM_RawOpenAppendWriteClose(benchmark::State& state) {
  const fs::path folder = bench_folder("raw");
  const std::string path = (folder / "bench.log").string();
  const std::string line = std::string("2026/12/18 17:00:00 > ") + kMessage + "\r\n";
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("raw write failed");
      break;
    }
    close(fd);
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_RawOpenAppendWriteClose);

// The raw loop plus what the library's sharing costs at the least: the open
// for reading and writing and one open-file-description lock on the reserved
// bytes, released by the close (the ceiling for a journal that keeps the
// Windows sharing).
void BM_RawWithSharingLock(benchmark::State& state) {
  const fs::path folder = bench_folder("rawlock");
  const std::string path = (folder / "bench.log").string();
  const std::string line = std::string("2026/12/18 17:00:00 > ") + kMessage + "\r\n";
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = INT64_MAX - 64;
    lock.l_len = 5;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0 ||
        write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("raw write failed");
      break;
    }
    close(fd);
  }
  state.SetItemsProcessed(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(BM_RawWithSharingLock);

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One-way latency over `rounds` values. The writer stamps the time into shared
// memory just before QZ_StatusSetStringA; the waiter, blocked in
// QZ_StatusIsStringWaitA for that value, takes the difference when the wait
// returns and answers on a second channel.
void BM_StatusRoundTrip(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  const fs::path folder = bench_folder("status");
  struct Shared {
    int64_t sent;
    int64_t latency[1];
  };
  const size_t bytes = sizeof(Shared) + sizeof(int64_t) * static_cast<size_t>(rounds);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  Shared* shared = static_cast<Shared*>(memory);
  for (auto _ : state) {
    QZ_STATUSFILE* value = QZ_StatusCreateFileA("value.sts", folder.c_str());
    QZ_STATUSFILE* answer = QZ_StatusCreateFileA("answer.sts", folder.c_str());
    if (!value || !answer) {
      state.SkipWithError("create failed");
      break;
    }
    QZ_StatusSetStringA(answer, "none");
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      close_range(3, ~0u, 0);  // a separate program shares no open files
      QZ_STATUSFILE* v = QZ_StatusCreateFileA("value.sts", folder.c_str());
      QZ_STATUSFILE* a = QZ_StatusCreateFileA("answer.sts", folder.c_str());
      int failures = 0;
      QZ_StatusSetStringA(a, "ready 0");
      for (int i = 0; i < rounds; ++i) {
        const std::string expected = "value " + std::to_string(i);
        if (QZ_StatusIsStringWaitA(v, expected.c_str(), 5000) != 0) ++failures;
        shared->latency[i] = now_ns() - shared->sent;
        QZ_StatusSetStringA(a, ("ready " + std::to_string(i + 1)).c_str());
      }
      QZ_StatusEndFile(v, 0);
      QZ_StatusEndFile(a, 0);
      _exit(failures == 0 ? 0 : 1);
    }
    for (int i = 0; i < rounds; ++i) {
      if (QZ_StatusIsStringWaitA(answer, ("ready " + std::to_string(i)).c_str(), 5000) != 0) {
        state.SkipWithError("the waiter did not answer");
        break;
      }
      // Give the waiter time to block in its wait again.
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
      shared->sent = now_ns();
      QZ_StatusSetStringA(value, ("value " + std::to_string(i)).c_str());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("a wait failed");
    QZ_StatusEndFile(value, 0);
    QZ_StatusEndFile(answer, 0);
  }
  std::vector<int64_t> latency(shared->latency, shared->latency + rounds);
  std::sort(latency.begin(), latency.end());
  state.counters["median_us"] = static_cast<double>(latency[latency.size() / 2]) / 1000.0;
  state.counters["p90_us"] = static_cast<double>(latency[latency.size() * 90 / 100]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(latency[latency.size() * 99 / 100]) / 1000.0;
  state.counters["max_us"] = static_cast<double>(latency.back()) / 1000.0;
  munmap(memory, bytes);
  fs::remove_all(folder);
}
BENCHMARK(BM_StatusRoundTrip)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
