// String lists: the record type for each character width, and a builder that
// fills a list from library blocks and leaves it empty (nothing leaked) when an
// allocation fails.
#pragma once

#include <cstddef>

#include "frame/allocator.h"
#include "qzutil.h"

namespace qz {

template <class C> struct StrList;
template <> struct StrList<char> { using type = QZ_STRLISTA; };
template <> struct StrList<WCHAR> { using type = QZ_STRLISTW; };
template <class C> using StrListOf = typename StrList<C>::type;

// Releases every entry in order, then the array; leaves count 0 and items null.
template <class C>
void delete_list(StrListOf<C>* list) noexcept {
  if (!list) return;
  for (int i = 0; i < list->count; ++i) release(list->items[i]);
  if (list->items) release(list->items);
  list->count = 0;
  list->items = nullptr;
}

// Allocates an entry of `capacity` units, zero-filled, or null on failure.
template <class C>
C* allocate_entry(size_t capacity) noexcept { return allocate_array<C>(capacity); }

// Allocates a list of `count` entries with every entry pointer null, writing it
// to `list` (count set, items set). Returns false (list left empty) on failure.
// Callers fill items[i] one by one and call abandon_list() when a later
// allocation fails.
template <class C>
bool begin_list(StrListOf<C>* list, int count) noexcept {
  list->count = 0;
  list->items = nullptr;
  if (count < 0) return false;
  C** items = allocate_array<C*>(static_cast<size_t>(count));
  if (!items) return false;
  list->items = items;
  list->count = count;
  return true;
}

// Releases a partly filled list (entries may be null) and leaves it empty.
template <class C>
void abandon_list(StrListOf<C>* list) noexcept {
  for (int i = 0; i < list->count; ++i) release(list->items[i]);
  release(list->items);
  list->count = 0;
  list->items = nullptr;
}

}  // namespace qz
