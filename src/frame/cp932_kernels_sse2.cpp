// The SSE2 block loops (the x86-64 baseline): the block primitives that the
// terminated conversions use as well.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/cp932_blocks.h"
#include "frame/cp932_kernels.h"

namespace qz {
namespace cp932_kernels {
namespace {

using Sse2 = cp932_blocks::sse2::Blocks;

#include "frame/cp932_kernel_loops.inc"

}  // namespace

const Kernels& sse2_kernels() noexcept {
  static constexpr Kernels kernels = kernels_of<Sse2>();
  return kernels;
}

}  // namespace cp932_kernels
}  // namespace qz
