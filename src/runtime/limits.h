// Fixed working capacities shared by several families.
#pragma once

namespace qz {

// The platform's path limit: the size, terminator included, of every path and
// other fixed working text (paths, folders, command-line pieces, status paths).
constexpr int kMaxPath = 260;

}  // namespace qz
