// The journal against the ceiling of a log that opens its file on every call
// (open for appending, write the same line, close), and the status channel's
// round trip between two processes beside its floors in the same run: a raw
// ping-pong through pipes, and on a disk a raw loop of write plus fdatasync.
//
// Run: status_bench --benchmark_filter='PingPong|Fdatasync' (from a folder on the
// disk to measure; the memory case uses /dev/shm).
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

// Where a ping-pong runs: 0 a folder on /dev/shm (memory: a write's flush costs
// nothing there), 1 a folder beside the benchmark program (the disk).
fs::path ping_pong_folder(int64_t where, const char* what) {
  if (where == 0) {
    const fs::path folder = fs::path("/dev/shm") / ("qzbench_" + std::to_string(getpid()) + "_" + what);
    fs::create_directories(folder);
    return folder;
  }
  const fs::path folder = fs::current_path() / ("qzbench_" + std::to_string(getpid()) + "_" + what);
  fs::create_directories(folder);
  return folder;
}

// Round-trip times in nanoseconds, sorted: p50, p99, the largest, and round
// trips per second over the whole run.
void report(benchmark::State& state, std::vector<int64_t> trips, int64_t total_ns) {
  if (trips.empty()) return;
  std::sort(trips.begin(), trips.end());
  state.counters["p50_us"] = static_cast<double>(trips[trips.size() / 2]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(trips[trips.size() * 99 / 100]) / 1000.0;
  state.counters["max_us"] = static_cast<double>(trips.back()) / 1000.0;
  state.counters["trips_per_s"] = static_cast<double>(trips.size()) * 1e9 / static_cast<double>(total_ns);
}

constexpr int kTrips = 2000;

// Two processes pass a value back and forth through two status channels: the
// first sets "ping i" on one and waits for "pong i" on the other, the second
// waits for "ping i" and answers "pong i". One round trip is two writes (each
// with its flush) and two waits that each end on a change notification.
void BM_StatusPingPong(benchmark::State& state) {
  const fs::path folder = ping_pong_folder(state.range(0), "pingpong");
  std::vector<int64_t> trips;
  int64_t total = 0;
  for (auto _ : state) {
    QZ_STATUSFILE* ping = QZ_StatusCreateFileA("ping.sts", folder.c_str());
    QZ_STATUSFILE* pong = QZ_StatusCreateFileA("pong.sts", folder.c_str());
    if (!ping || !pong) {
      state.SkipWithError("create failed");
      break;
    }
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      close_range(3, ~0u, 0);  // a separate program shares no open files
      QZ_STATUSFILE* in = QZ_StatusCreateFileA("ping.sts", folder.c_str());
      QZ_STATUSFILE* out = QZ_StatusCreateFileA("pong.sts", folder.c_str());
      int failures = 0;
      for (int i = 0; i < kTrips && failures == 0; ++i) {
        char expected[32], answer[32];
        std::snprintf(expected, sizeof expected, "ping %d", i);
        std::snprintf(answer, sizeof answer, "pong %d", i);
        if (QZ_StatusIsStringWaitA(in, expected, 5000) != 0) ++failures;
        if (!QZ_StatusSetStringA(out, answer)) ++failures;
      }
      QZ_StatusEndFile(in, 0);
      QZ_StatusEndFile(out, 0);
      _exit(failures == 0 ? 0 : 1);
    }
    trips.assign(kTrips, 0);
    const int64_t begin = now_ns();
    for (int i = 0; i < kTrips; ++i) {
      char value[32], expected[32];
      std::snprintf(value, sizeof value, "ping %d", i);
      std::snprintf(expected, sizeof expected, "pong %d", i);
      const int64_t sent = now_ns();
      if (!QZ_StatusSetStringA(ping, value) || QZ_StatusIsStringWaitA(pong, expected, 5000) != 0) {
        state.SkipWithError("a round trip failed");
        break;
      }
      trips[i] = now_ns() - sent;
    }
    total = now_ns() - begin;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the other side failed");
    QZ_StatusEndFile(ping, 0);
    QZ_StatusEndFile(pong, 0);
  }
  report(state, trips, total);
  fs::remove_all(folder);
}
BENCHMARK(BM_StatusPingPong)->ArgName("disk")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor of any two-process ping-pong: one byte each way through two pipes.
void BM_PipePingPong(benchmark::State& state) {
  std::vector<int64_t> trips;
  int64_t total = 0;
  for (auto _ : state) {
    int there[2], back[2];
    if (pipe(there) != 0 || pipe(back) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      char byte = 0;
      for (int i = 0; i < kTrips; ++i)
        if (read(there[0], &byte, 1) != 1 || write(back[1], &byte, 1) != 1) _exit(1);
      _exit(0);
    }
    trips.assign(kTrips, 0);
    const int64_t begin = now_ns();
    for (int i = 0; i < kTrips; ++i) {
      char byte = static_cast<char>(i);
      const int64_t sent = now_ns();
      if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1) {
        state.SkipWithError("pipe round trip failed");
        break;
      }
      trips[i] = now_ns() - sent;
    }
    total = now_ns() - begin;
    waitpid(child, nullptr, 0);
    for (int fd : {there[0], there[1], back[0], back[1]}) close(fd);
  }
  report(state, trips, total);
}
BENCHMARK(BM_PipePingPong)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor of a status write on a disk: a small write at offset 0 and
// fdatasync, in a loop; a ping-pong round trip holds two of them.
void BM_RawWriteFdatasync(benchmark::State& state) {
  const fs::path folder = ping_pong_folder(state.range(0), "fdatasync");
  const std::string path = (folder / "raw.sts").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<int64_t> writes;
  const int64_t begin = now_ns();
  for (auto _ : state) {
    const int64_t start = now_ns();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, "ping 1234", 9, 0) != 9 || fdatasync(fd) != 0) {
      state.SkipWithError("write failed");
      break;
    }
    writes.push_back(now_ns() - start);
  }
  const int64_t total = now_ns() - begin;
  close(fd);
  report(state, writes, total);
  state.counters["trips_per_s"] = state.counters["trips_per_s"] / 2;  // two writes a round trip
  fs::remove_all(folder);
}
BENCHMARK(BM_RawWriteFdatasync)->ArgName("disk")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
