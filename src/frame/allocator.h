// The library's one allocator. Every block handed to a caller (string-list arrays
// and entries, text-file and status-file records) and every working block comes
// from here, and is released only through release(). Allocation never throws: a
// failure returns null and each function maps it to its defined result.
#pragma once

#include <cstddef>
#include <new>

namespace qz {

void* allocate(size_t size) noexcept;
void release(void* block) noexcept;

// Array of n elements of T (value-initialised), or null on failure or overflow.
template <class T>
T* allocate_array(size_t n) noexcept {
  if (n == 0) n = 1;
  if (n > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
  void* block = allocate(n * sizeof(T));
  if (!block) return nullptr;
  T* items = static_cast<T*>(block);
  for (size_t i = 0; i < n; ++i) new (items + i) T();
  return items;
}

// Working buffer released on scope exit; get() is null when the allocation failed.
template <class T>
class ScopedBuffer {
 public:
  explicit ScopedBuffer(size_t n) noexcept : data_(allocate_array<T>(n)) {}
  ~ScopedBuffer() { release(data_); }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  T* get() const noexcept { return data_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  T* data_;
};

// Test hooks, present only in the test build of the allocator (QZUTIL_TEST_HOOKS).
namespace test_hooks {
// Makes the nth allocation from now fail (1 = the next one); 0 turns failures off.
void fail_allocation(long nth) noexcept;
// Makes every allocation from the nth one on fail (until reset with fail_allocation(0)).
void fail_allocations_from(long nth) noexcept;
// Blocks currently allocated and not released.
long live_blocks() noexcept;
// Allocations made since the start of the process.
long allocations() noexcept;
}  // namespace test_hooks

}  // namespace qz
