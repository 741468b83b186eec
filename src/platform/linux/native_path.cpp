// UTF-16 paths as the UTF-8 names of the file system, through the runtime
// codec's reversible policy (see internal.h).
#include "platform/linux/internal.h"
#include "runtime/utf.h"

namespace qz::os {

NativePath::NativePath(const WCHAR* path) noexcept {
  text_[0] = 0;
  if (!path || !*path) return;
  empty_ = false;
  size_t length = 0;
  while (path[length]) ++length;
  const UtfResult r = utf16_to_utf8(path, length, text_, sizeof text_ - 1, UtfPolicy::kReversible);
  if (r.problem == UtfProblem::kNoRoom || r.read != length) {
    text_[0] = 0;
    return;
  }
  // The backslash is one byte in UTF-8 and never part of a longer sequence.
  for (size_t i = 0; i < r.written; ++i)
    if (text_[i] == '\\') text_[i] = '/';
  text_[r.written] = 0;
  ok_ = true;
}

}  // namespace qz::os
