// Splitting a text at a delimiter into a string list.
#pragma once

#include <climits>
#include <cstddef>

#include "frame/strlist.h"
#include "strings/counting_copy.h"

namespace qz {

// Copies the field of `length` units at `field` into entry, dropping its double
// quotes when `quoted`; terminates it. entry needs length + 1 units.
template <class C>
void copy_field(C* entry, const C* field, size_t length, bool quoted) noexcept {
  size_t n = 0;
  for (TextWalker<C> w(field); w.pos() < length; w.next()) {
    if (quoted && w.is(C('"'))) continue;
    for (size_t i = 0; i < w.units(); ++i) entry[n++] = w.ptr()[i];
  }
  entry[n] = 0;
}

// Fills list with the fields of text: one entry per delimiter plus one, every
// delimiter ending a field (also one that stands between double quotes), each
// entry a block of the field's length plus two units. With `quoted` the double
// quotes of a field are dropped, so enclosed fields give their inner texts.
// After each field the split goes on after the delimiter that ended it; for
// texts whose fields are all enclosed that is the copied length plus three
// (two quotes and the delimiter), otherwise plus one, and on any other text it
// keeps every entry to its own field and never reads past the terminator.
// Returns true when filled; false, with list empty and nothing left allocated,
// for the empty text or when an allocation fails. What list held is not released.
template <class C>
bool split_text(const C* text, C delimiter, StrListOf<C>* list, bool quoted) noexcept {
  list->count = 0;
  list->items = nullptr;
  if (!text || !*text) return false;
  const size_t count = count_char(text, delimiter) + 1;
  if (count > static_cast<size_t>(INT_MAX)) return false;
  if (!begin_list<C>(list, static_cast<int>(count))) return false;
  const C* field = text;
  for (size_t k = 0; k < count; ++k) {
    const size_t length = find_char(field, delimiter);
    C* entry = allocate_entry<C>(length + 2);
    if (!entry) {
      abandon_list<C>(list);
      return false;
    }
    copy_field(entry, field, length, quoted);
    list->items[k] = entry;
    field += length;
    if (*field) ++field;  // the delimiter, always a single unit
  }
  return true;
}

// The fields of a text as split_text gives them, released when the holder goes
// out of scope. For the readers of other families whose texts are defined as
// split by the splitter exports. filled() is false (and count() 0) where
// split_text fails: for the empty text and when an allocation fails.
template <class C>
class SplitFields {
 public:
  SplitFields(const C* text, C delimiter, bool quoted) noexcept
      : filled_(split_text(text, delimiter, &list_, quoted)) {}
  ~SplitFields() { delete_list<C>(&list_); }
  SplitFields(const SplitFields&) = delete;
  SplitFields& operator=(const SplitFields&) = delete;
  bool filled() const noexcept { return filled_; }
  int count() const noexcept { return list_.count; }
  const C* operator[](int i) const noexcept { return list_.items[i]; }

 private:
  StrListOf<C> list_{0, nullptr};
  bool filled_;
};

}  // namespace qz
