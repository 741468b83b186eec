// The command's system services on Windows: the arguments come from the wide
// command line, file names go to the wide file functions, and text for a
// console is written with WriteConsoleW; redirected output gets UTF-8 bytes.
// Standard input and output are binary, so that conversions are byte-exact.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "runtime/command_line.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

// The handle still belongs to the C runtime's stream, so callers must not close it.
HANDLE handle_of(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, which is how files and pipes are told apart
  // from a console.
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

unsigned usable_processors() noexcept {
  DWORD_PTR process = 0, system = 0;
  // Windows can report an empty mask for a process that spans several processor groups; the result
  // is then 1, as on failure.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  unsigned count = 0;
  // Each step clears the lowest set bit, so the loop runs once per processor: 1101 becomes 1100,
  // 1000 and 0, which counts 3.
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

FILE* open_file(const std::string& name, const char* mode) {
  return _wfopen(to_utf16(name).c_str(), to_utf16(mode).c_str());
}

uint64_t regular_file_size(FILE* file) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER size;
  // Only disk files have a size here; pipes and consoles give 0.
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileSizeEx(handle, &size) == 0) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool is_terminal(FILE* stream) { return is_console(handle_of(stream)); }

void write_text(FILE* stream, const std::string& utf8) {
  std::fflush(stream == stdout ? stderr : stdout);
  const HANDLE handle = handle_of(stream);
  if (is_console(handle)) {
    std::fflush(stream);  // bytes written before come first
    const wstring text = to_utf16(utf8);
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  if (stream == stderr) std::fflush(stderr);
}

std::string error_text(int error) { return std::strerror(error); }

std::string default_status_folder() {
  WCHAR value[32768];
  const DWORD length = GetEnvironmentVariableW(L"Temp", value, 32768);
  // Windows ignores case in variable names. The call returns the length without the terminator
  // when the value fits, the size needed when it does not, and 0 when the variable is missing; the
  // last two give an empty string.
  return length > 0 && length < 32768 ? to_utf8(value, length) : std::string();
}

void set_environment(const std::string& name, const char* value) {
  // A null value removes the variable. This changes the process environment, not the copy that the
  // C runtime keeps for getenv.
  SetEnvironmentVariableW(to_utf16(name).c_str(), value != nullptr ? to_utf16(value).c_str() : nullptr);
}

std::string make_temporary_folder(const std::string& prefix) {
  WCHAR base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return std::string();
  // GetTempPathW ends its result with a backslash, so the prefix follows without a separator.
  const std::string folder = to_utf8(base, length);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryW(to_utf16(name).c_str(), nullptr) != 0) return name;
    // Only a name that is already taken is worth another attempt, with the next number; other
    // errors would come back for each name.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  errno = EEXIST;
  return std::string();
}

unsigned long process_id() noexcept { return GetCurrentProcessId(); }

intptr_t start_self(const std::vector<std::string>& arguments) {
  WCHAR program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  // A path that was cut to the buffer returns the full buffer size, so 32768 counts as failure.
  if (length == 0 || length >= 32768) return -1;
  // Each argument quoted so that the child's splitting gives it back exactly.
  wstring line;
  std::vector<wstring> parts{wstring(program, length)};
  for (const std::string& a : arguments) parts.push_back(to_utf16(a));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) line.push_back(L' ');
    // The first call, without a buffer, gives the length, and the second writes into a string of
    // that size. The flag marks the program name, which Windows splits by other rules than the
    // arguments after it.
    wstring quoted(qz::quote_argument(parts[i].c_str(), i == 0, nullptr), L'\0');
    qz::quote_argument(parts[i].c_str(), i == 0, &quoted[0]);
    line += quoted;
  }
  std::fflush(nullptr);
  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant text.
  if (CreateProcessW(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0) {
    errno = ECHILD;
    return -1;
  }
  // The thread handle is not needed. The process handle passes to the caller and stays open until
  // wait_for_process closes it.
  CloseHandle(process.hThread);
  return reinterpret_cast<intptr_t>(process.hProcess);
}

// Closes the handle whatever the outcome, so each process can be waited for only once. Exit codes
// above the int range come out negative: 0xC0000005 becomes -1073741819.
int wait_for_process(intptr_t process) {
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  DWORD code = 0;
  const bool ok = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &code) != 0;
  CloseHandle(handle);
  return ok ? static_cast<int>(code) : -1;
}

}  // namespace cli

int wmain(int argc, wchar_t** argv) {
  // The modes are set before anything is read or written. In text mode the runtime would turn each
  // LF into CR LF on output and drop the CR again on input.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(cli::to_utf8(argv[i]));
  return cli::run(arguments);
}
