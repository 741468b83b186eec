// Which block loops the conversions take: AVX2 where the processor has it,
// else SSE2, the x86-64 baseline. Decided once, on first use.
#include "frame/cp932_kernels.h"

namespace qz {
namespace cp932_kernels {

bool path_supported(Path path) noexcept {
  switch (path) {
    case Path::kPortable:
    case Path::kSse2:
      return true;
    case Path::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }
  return false;
}

const Kernels& kernels_for(Path path) noexcept {
  switch (path) {
    case Path::kPortable: return portable_kernels();
    case Path::kSse2: return sse2_kernels();
    case Path::kAvx2: return avx2_kernels();
  }
  return portable_kernels();
}

const Kernels& active_kernels() noexcept {
  static const Kernels& chosen = kernels_for(path_supported(Path::kAvx2) ? Path::kAvx2 : Path::kSse2);
  return chosen;
}

}  // namespace cp932_kernels
}  // namespace qz
