// The process command line rebuilt from the process's arguments, and the
// program's path, from /proc/self. Both are decoded from UTF-8 by the runtime
// codec's replacing policy (a malformed stretch becomes U+FFFD).
#include "platform/linux/internal.h"
#include "platform/command_line.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "frame/allocator.h"
#include "runtime/command_line.h"
#include "runtime/utf.h"

namespace qz::os {

namespace {

// The whole content of a file (or a symbolic link's target) in a block of the
// library's allocator, with a NUL after it; *size gets its length. Null on failure.
char* read_whole_file(const char* name, size_t* size) noexcept {
  const int fd = sys::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  size_t capacity = 4096;
  size_t used = 0;
  char* data = static_cast<char*>(allocate(capacity));
  while (data != nullptr) {
    if (used + 1 == capacity) {
      char* bigger = static_cast<char*>(allocate(capacity * 2));
      if (bigger != nullptr)
        for (size_t i = 0; i < used; ++i) bigger[i] = data[i];
      release(data);
      data = bigger;
      capacity *= 2;
      continue;
    }
    const ssize_t got = sys::read(fd, data + used, capacity - 1 - used);
    if (got < 0) {
      release(data);
      data = nullptr;
    } else if (got == 0) {
      data[used] = 0;
      *size = used;
      break;
    } else {
      used += static_cast<size_t>(got);
    }
  }
  sys::close(fd);
  return data;
}

char* read_link(const char* name, size_t* size) noexcept {
  for (size_t capacity = 256; capacity <= (1u << 20); capacity *= 2) {
    char* target = static_cast<char*>(allocate(capacity));
    if (target == nullptr) return nullptr;
    const ssize_t got = sys::readlink(name, target, capacity);
    if (got >= 0 && static_cast<size_t>(got) < capacity) {
      target[got] = 0;
      *size = static_cast<size_t>(got);
      return target;
    }
    release(target);
    if (got < 0) return nullptr;
  }
  return nullptr;
}

// UTF-8 bytes (NULs included, each one unit 0) as UTF-16 in a library block of
// size + 1 units, terminated; *units gets the units decoded (never more than
// the bytes). Null on failure.
WCHAR* decode_utf8(const char* text, size_t size, size_t* units) noexcept {
  WCHAR* out = allocate_array<WCHAR>(size + 1);
  if (out == nullptr) return nullptr;
  const UtfResult r = utf8_to_utf16(text, size, out, size, UtfPolicy::kReplace);
  out[r.written] = 0;
  *units = r.written;
  return out;
}

// Joins the NUL-separated arguments in args[0..units) into one line, each
// quoted for splitting, separated by one blank; out null only measures.
size_t join_arguments(const WCHAR* args, size_t units, WCHAR* out) noexcept {
  size_t length = 0;
  bool program = true;
  for (const WCHAR* arg = args; arg < args + units;) {
    if (!program) {
      if (out) out[length] = WCHAR(' ');
      ++length;
    }
    length += quote_argument(arg, program, out ? out + length : nullptr);
    program = false;
    while (*arg) ++arg;
    ++arg;
  }
  return length;
}

}  // namespace

WCHAR* command_line() noexcept {
  size_t size = 0;
  char* bytes = read_whole_file("/proc/self/cmdline", &size);
  if (bytes == nullptr) return nullptr;
  // Every argument ends with a NUL; a last one without (the process rewrote
  // its arguments) ends at the NUL that read_whole_file put after the data.
  if (size > 0 && bytes[size - 1] != 0) ++size;
  size_t units = 0;
  WCHAR* args = decode_utf8(bytes, size, &units);
  release(bytes);
  if (args == nullptr) return nullptr;
  const size_t length = join_arguments(args, units, nullptr);
  WCHAR* line = allocate_array<WCHAR>(length + 1);
  if (line != nullptr) {
    join_arguments(args, units, line);
    line[length] = 0;
  }
  release(args);
  return line;
}

WCHAR* executable_path() noexcept {
  size_t size = 0;
  char* target = read_link("/proc/self/exe", &size);
  if (target == nullptr) return nullptr;
  size_t units = 0;
  WCHAR* path = decode_utf8(target, size, &units);
  release(target);
  return path;
}

}  // namespace qz::os
