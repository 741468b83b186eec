// The command's system services on Linux: file names, the terminal and the
// environment are UTF-8 already, so text passes through as bytes.
#include <sched.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace cli {

unsigned usable_processors() noexcept {
  cpu_set_t set;
  // The call fails when the kernel's mask is larger than the fixed cpu_set_t; the count then falls
  // back to 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return 1;
}

FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

uint64_t regular_file_size(FILE* file) {
  struct stat info;
  // Pipes, terminals and a failed fstat give 0, the same as an empty file, so 0 does not prove
  // that there is nothing to read.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
  return 0;
}

bool is_terminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

void write_text(FILE* stream, const std::string& utf8) {
  std::fflush(stream == stdout ? stderr : stdout);
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  // Errors appear at once, while text for stdout may stay in its buffer until a later flush or the
  // exit.
  if (stream == stderr) std::fflush(stderr);
}

std::string error_text(int error) { return std::strerror(error); }

std::string default_status_folder() {
  if (const char* temp = std::getenv("TEMP"); temp != nullptr && *temp != 0) return temp;
  for (char** entry = environ; *entry != nullptr; ++entry) {  // Temp, temp: as Windows finds TEMP
    // The five characters compared include the equals sign, so TEMPDIR=/x does not match. Index 5
    // is the first character of the value: Temp=/x gives /x, and an empty Temp= is passed over.
    if (strncasecmp(*entry, "TEMP=", 5) == 0 && (*entry)[5] != 0) return *entry + 5;
  }
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != 0) return tmpdir;
  return "/tmp";
}

void set_environment(const std::string& name, const char* value) {
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

std::string make_temporary_folder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer,
  // and folder then holds the final name.
  return mkdtemp(&folder[0]) != nullptr ? folder : std::string();
}

unsigned long process_id() noexcept { return static_cast<unsigned long>(getpid()); }

intptr_t start_self(const std::vector<std::string>& arguments) {
  // Output still in the buffers goes out before the child starts, so that it comes ahead of the
  // child's own.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child != 0) return child < 0 ? -1 : static_cast<intptr_t>(child);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("qzutil"));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This link leads to the running program's own file, whatever name or folder it was started
  // from. execv returns only on failure.
  execv("/proc/self/exe", argv.data());
  // Leaves without the exit handlers and stream flushes, which belong to the parent. The parent
  // sees 127 as an ordinary exit status from wait_for_process.
  _exit(127);
}

int wait_for_process(intptr_t process) {
  int status = 0;
  // A child ended by a signal has no exit status and gives -1, like a failed wait.
  if (waitpid(static_cast<pid_t>(process), &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace cli

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return cli::run(arguments);
}
