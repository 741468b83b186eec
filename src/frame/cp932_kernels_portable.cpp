// The portable block loops: plain code for any processor, and the reference
// that the vector loops are tested against.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/cp932_blocks.h"
#include "frame/cp932_kernels.h"

namespace qz {
namespace cp932_kernels {
namespace {

using Portable = cp932_blocks::plain::Blocks;

#include "frame/cp932_kernel_loops.inc"

}  // namespace

const Kernels& portable_kernels() noexcept {
  static constexpr Kernels kernels = kernels_of<Portable>();
  return kernels;
}

}  // namespace cp932_kernels
}  // namespace qz
