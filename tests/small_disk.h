// Linux: runs a check on a small, nearly full file system of its own, a tmpfs
// mounted in a child process inside a new user and mount namespace (as
// `unshare -rm` does), so that a write really meets a full disk. Where the
// machine does not allow the namespaces the check is skipped with the reason.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace qztest {

struct SmallDiskOutcome {
  bool ran = false;     // false: skipped, `message` says why
  std::string message;  // the check's failure text; empty when it passed
};

namespace small_disk_detail {

inline bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace small_disk_detail

// Fills the file system at `folder` with the file `filler`, then frees
// `free_bytes` of it again (a multiple of the page size leaves exactly that
// room). False when the disk could not be filled.
inline bool fill_disk_leaving(const std::filesystem::path& folder, long free_bytes) {
  const std::string path = (folder / "filler").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  long written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block, sizeof block);
    if (n <= 0) break;
    written += n;
  }
  const bool full = errno == ENOSPC;
  const bool ok = full && written >= free_bytes && ::ftruncate(fd, written - free_bytes) == 0;
  ::close(fd);
  return ok;
}

// Runs check(folder) in a child process, with `folder` a fresh tmpfs of
// `size_kib` KiB. The check returns its failure text, or the empty text when
// everything held. The child ends within `timeout_s` seconds or fails.
inline SmallDiskOutcome run_on_small_disk(int size_kib, const std::function<std::string(const std::filesystem::path&)>& check,
                                          int timeout_s = 60) {
  SmallDiskOutcome outcome;
  int report[2];
  if (::pipe(report) != 0) {
    outcome.message = "no pipe";
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const auto say = [&](char kind, const std::string& text) {
      const std::string line = kind + text;
      (void)!::write(report[1], line.data(), line.size());
      ::_exit(0);
    };
    ::alarm(static_cast<unsigned>(timeout_s));
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say('S', std::string("unshare: ") + std::strerror(errno));
    small_disk_detail::write_file("/proc/self/setgroups", "deny");
    if (!small_disk_detail::write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !small_disk_detail::write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      say('S', "cannot map the user into the namespace");
    char folder[] = "/tmp/qzsmall_XXXXXX";
    if (::mkdtemp(folder) == nullptr) say('S', "no folder for the mount");
    const std::string options = "size=" + std::to_string(size_kib) + "k";
    if (::mount("tmpfs", folder, "tmpfs", 0, options.c_str()) != 0) {
      ::rmdir(folder);
      say('S', std::string("mount: ") + std::strerror(errno));
    }
    const std::string failure = check(folder);
    ::umount2(folder, MNT_DETACH);
    ::rmdir(folder);
    say(failure.empty() ? 'P' : 'F', failure);
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text.empty()) {
    outcome.ran = true;
    outcome.message = "the check ended without a report (status " + std::to_string(status) + ")";
  } else if (text[0] == 'S') {
    outcome.message = text.substr(1);
  } else {
    outcome.ran = true;
    outcome.message = text.substr(1);
  }
  return outcome;
}

}  // namespace qztest

#endif
