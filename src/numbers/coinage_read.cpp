// Money amounts read back: every comma removed, then the decimal reader.
#include <cstdint>

#include "frame/allocator.h"
#include "frame/text.h"
#include "numbers/copy_without.h"
#include "runtime/numbers.h"

namespace qz {
namespace {

// Calls read(text without its commas). A failed working allocation reads as 0.
template <class C, class Reader>
auto read_amount(const C* text, Reader read) noexcept -> decltype(read(text)) {
  ScopedBuffer<C> work(text_length(text) + 1);
  if (!work) return 0;
  copy_without(work.get(), text, C(','));
  return read(static_cast<const C*>(work.get()));
}

template <class C>
int32_t read_int_amount(const C* text) noexcept {
  return read_amount(text, [](const C* t) noexcept { return read_int32(t); });
}

// Read as a 64-bit signed value; the low 32 bits are the result.
template <class C>
uint32_t read_dword_amount(const C* text) noexcept {
  return read_amount(text,
                     [](const C* t) noexcept { return static_cast<uint32_t>(static_cast<uint64_t>(read_int64(t))); });
}

template <class C>
int64_t read_longlong_amount(const C* text) noexcept {
  return read_amount(text, [](const C* t) noexcept { return read_int64(t); });
}

template <class C>
uint64_t read_ulonglong_amount(const C* text) noexcept {
  return read_amount(text, [](const C* t) noexcept { return read_uint64(t); });
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_StringCoinageIntA(const char* text) { return qz::read_int_amount(text); }

QZ_API int QZ_StringCoinageIntW(const WCHAR* text) { return qz::read_int_amount(text); }

QZ_API DWORD QZ_StringCoinageDWordA(const char* text) { return qz::read_dword_amount(text); }

QZ_API DWORD QZ_StringCoinageDWordW(const WCHAR* text) { return qz::read_dword_amount(text); }

QZ_API LONGLONG QZ_StringCoinageLongLongA(const char* text) { return qz::read_longlong_amount(text); }

QZ_API LONGLONG QZ_StringCoinageLongLongW(const WCHAR* text) { return qz::read_longlong_amount(text); }

QZ_API ULONGLONG QZ_StringCoinageULongLongA(const char* text) { return qz::read_ulonglong_amount(text); }

QZ_API ULONGLONG QZ_StringCoinageULongLongW(const WCHAR* text) { return qz::read_ulonglong_amount(text); }

}  // extern "C"
