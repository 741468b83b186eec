/*
 * Passes requests to malloc and free; the test build also numbers requests and counts live blocks,
 * so a chosen request can be refused.
 */
#include "frame/allocator.h"

#include <atomic>
#include <cstdlib>

namespace qz {

#ifdef QZUTIL_TEST_HOOKS
// Test build only: counters that let tests fail the nth allocation and check
// that every block was released.
namespace {
std::atomic<long> g_allocations{0};
std::atomic<long> g_live{0};
std::atomic<long> g_fail_at{0};
std::atomic<bool> g_fail_after{false};

bool should_fail() noexcept {
  // Refused requests are numbered too, so later targets count attempts, not blocks.
  long n = ++g_allocations;
  long at = g_fail_at.load();
  if (at == 0) return false;
  return g_fail_after.load() ? n >= at : n == at;
}
}  // namespace

namespace test_hooks {
void fail_allocation(long nth) noexcept {
  g_fail_after = false;
  // Stored as an absolute request number: after 10 requests, nth 3 gives 13.
  g_fail_at = nth == 0 ? 0 : g_allocations.load() + nth;
}
void fail_allocations_from(long nth) noexcept {
  g_fail_after = true;
  g_fail_at = nth == 0 ? 0 : g_allocations.load() + nth;
}
long live_blocks() noexcept { return g_live.load(); }
long allocations() noexcept { return g_allocations.load(); }
}  // namespace test_hooks

void* allocate(size_t size) noexcept {
  if (should_fail()) return nullptr;
  void* block = std::malloc(size ? size : 1);
  if (block) ++g_live;
  return block;
}

void release(void* block) noexcept {
  // Null was never counted as live, so it must not lower the count.
  if (!block) return;
  --g_live;
  std::free(block);
}
#else
// malloc(0) may return null, which callers would take for a failure, so size 0 asks for one byte.
void* allocate(size_t size) noexcept { return std::malloc(size ? size : 1); }
void release(void* block) noexcept { std::free(block); }
#endif

}  // namespace qz
