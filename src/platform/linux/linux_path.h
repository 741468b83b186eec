// Linux helpers of the file layer: UTF-16 paths as the UTF-8 texts the file
// system takes, folder-entry matching with the Windows wildcard rules, and the
// appending write of the Linux text streams.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"
#include "qzutil.h"

namespace qz::os {

// Writes at the end of the file, wherever the position is, and leaves the
// position after what was written: a seek to the end and a write, in one system
// call where the kernel can append by request (file_system.cpp).
bool append_file(FileHandle file, const void* data, size_t size, size_t* done) noexcept;

// A UTF-16 path converted to UTF-8, with the backslash and the slash both taken
// as the folder separator ('/'). A lone surrogate is kept as its three-byte form,
// so that every UTF-16 name has its own UTF-8 name. ok() is false for a null or
// empty path and for one whose UTF-8 form does not fit in PATH_MAX bytes.
class PosixPath {
 public:
  explicit PosixPath(const WCHAR* path) noexcept;
  bool ok() const noexcept { return ok_; }
  bool empty() const noexcept { return empty_; }
  const char* get() const noexcept { return text_; }

 private:
  char text_[PATH_MAX];
  bool ok_ = false;
  bool empty_ = true;
};

// True when the UTF-8 name holds '*' or '?'.
bool has_wildcards(const char* name) noexcept;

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

}  // namespace qz::os
