// The wildcard search: whether some entry of a folder matches a last path
// component with '*' and '?', by the rules Windows uses for folder entries.
//
// Names are read from the folder as bytes and decoded with the runtime codec's
// reversible policy, as paths are encoded (native_path.cpp): a name whose bytes
// are not UTF-8 is matched with each stray byte as the unit 0xDC00 + byte, and
// the UTF-16 name that gives can be handed back to open the same file.
#include "platform/linux/internal.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "runtime/utf.h"

namespace qz::os {

namespace {

// Decodes the next code point of a terminated UTF-8 name and advances p; a
// byte that starts or continues no valid sequence stands for itself as
// 0xDC00 + byte, so every name can be matched.
uint32_t next_code_point(const unsigned char*& p) noexcept {
  size_t available = 1;
  while (available < 4 && p[available] != 0) ++available;
  char32_t c = 0;
  const int n = utf8_decode_step(p, available, true, &c);
  if (n > 0) {
    p += n;
    return c;
  }
  return 0xDC00u + *p++;
}

// Upper case of the letters the Windows name comparison folds, as far as file
// names in this library's setting need: ASCII, Latin-1, Greek, Cyrillic and the
// full-width Latin letters.
uint32_t fold(uint32_t c) noexcept {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

// Pattern units: characters as they are, and the three matching forms Windows
// turns the wildcards into.
constexpr uint32_t kStar = 0x110000;     // '*': any run of characters
constexpr uint32_t kDosStar = 0x110001;  // '*' before '.': any run up to the name's last dot
constexpr uint32_t kDosQm = 0x110002;    // '?': one character, or none at a dot or the end
constexpr uint32_t kDosDot = 0x110003;   // '.' before a wildcard or at the end: a dot, or the end

// A last path component with '*' and '?', matched as Windows matches folder
// entries: without regard to case; '*' any run of characters; '?' one character,
// or none at a dot or at the end of the name; "*." and a final ".*" take the end
// of a name without a dot for its dot, so "*.*" matches every name and "*." only
// names without a dot.
class WildcardPattern {
 public:
  explicit WildcardPattern(const char* pattern) noexcept;
  bool matches(const char* name) const noexcept;

 private:
  static constexpr size_t kMaxUnits = 512;
  uint32_t units_[kMaxUnits];
  size_t length_ = 0;
  bool ok_ = false;
};

// True when the UTF-8 name holds '*' or '?'.
bool has_wildcards(const char* name) noexcept {
  return std::strchr(name, '*') != nullptr || std::strchr(name, '?') != nullptr;
}

WildcardPattern::WildcardPattern(const char* pattern) noexcept {
  uint32_t raw[kMaxUnits];
  size_t count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern); *p;) {
    if (count == kMaxUnits) return;
    raw[count++] = next_code_point(p);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = raw[i];
    const uint32_t next = i + 1 < count ? raw[i + 1] : 0;
    if (c == '?') {
      units_[i] = kDosQm;
    } else if (c == '*') {
      units_[i] = next == '.' ? kDosStar : kStar;
    } else if (c == '.' && (next == 0 || next == '*' || next == '?')) {
      units_[i] = kDosDot;
    } else {
      units_[i] = fold(c);
    }
  }
  length_ = count;
  ok_ = true;
}

bool WildcardPattern::matches(const char* name) const noexcept {
  if (!ok_) return false;
  constexpr size_t kMaxName = 1024;
  uint32_t units[kMaxName];
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p;) {
    if (n == kMaxName) return false;
    units[n++] = next_code_point(p);
  }
  size_t last_dot = n;  // n: the name has no dot
  for (size_t j = 0; j < n; ++j)
    if (units[j] == '.') last_dot = j;

  // The set of name positions reachable after each pattern unit.
  bool reach[kMaxName + 1];
  bool next[kMaxName + 1];
  std::memset(reach, 0, (n + 1) * sizeof(bool));
  reach[0] = true;
  for (size_t i = 0; i < length_; ++i) {
    std::memset(next, 0, (n + 1) * sizeof(bool));
    const uint32_t u = units_[i];
    bool any = false;
    for (size_t j = 0; j <= n; ++j) {
      if (!reach[j]) continue;
      if (u == kStar) {
        for (size_t k = j; k <= n; ++k) next[k] = true;
        break;
      } else if (u == kDosStar) {
        const size_t limit = last_dot != n && last_dot >= j ? last_dot : n;
        for (size_t k = j; k <= limit; ++k) next[k] = true;
      } else if (u == kDosQm) {
        if (j < n && units[j] != '.') {
          next[j + 1] = true;
        } else {
          next[j] = true;
        }
      } else if (u == kDosDot) {
        if (j < n && units[j] == '.') next[j + 1] = true;
        if (j == n) next[j] = true;
      } else if (j < n && fold(units[j]) == u) {
        next[j + 1] = true;
      }
    }
    for (size_t j = 0; j <= n; ++j) {
      reach[j] = next[j];
      any = any || next[j];
    }
    if (!any) return false;
  }
  return reach[n];
}

}  // namespace

bool find_first_match(const WCHAR* pattern) noexcept {
  NativePath native(pattern);
  if (!native.ok()) return false;
  const char* text = native.get();
  const size_t length = std::strlen(text);
  if (text[length - 1] == '/') return false;  // no name to look for
  const char* slash = std::strrchr(text, '/');
  const char* name = slash ? slash + 1 : text;
  if (!has_wildcards(name)) {
    struct stat info;
    if (sys::lstat(text, &info) == 0) return true;
    // "readme." names readme: trailing dots of a plain name are ignored.
    size_t end = length;
    while (end > static_cast<size_t>(name - text) && text[end - 1] == '.') --end;
    if (end == length || end == static_cast<size_t>(name - text)) return false;
    char trimmed[PATH_MAX];
    std::memcpy(trimmed, text, end);
    trimmed[end] = 0;
    return sys::lstat(trimmed, &info) == 0;
  }
  char folder[PATH_MAX];
  if (!slash) {
    folder[0] = '.';
    folder[1] = 0;
  } else if (slash == text) {
    folder[0] = '/';
    folder[1] = 0;
  } else {
    const size_t folder_length = static_cast<size_t>(slash - text);
    std::memcpy(folder, text, folder_length);
    folder[folder_length] = 0;
  }
  DIR* dir = sys::opendir(folder);
  if (!dir) return false;
  WildcardPattern compiled(name);
  bool found = false;
  while (!found) {
    errno = 0;
    struct dirent* entry = sys::readdir(dir);
    if (!entry) break;
    found = compiled.matches(entry->d_name);
  }
  sys::closedir(dir);
  return found;
}

}  // namespace qz::os
