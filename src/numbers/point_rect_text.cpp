// Point and rectangle texts: signed decimal numbers joined by the caller's
// separator and a blank, and read back after every blank is removed.
#include "frame/allocator.h"
#include "frame/text.h"
#include "numbers/copy_without.h"
#include "runtime/format.h"
#include "runtime/literal.h"
#include "runtime/numbers.h"
#include "strings/split.h"

namespace qz {
namespace {

// The longest texts with their terminator: every number -2147483648.
constexpr size_t kPointTextRoom = 25;
constexpr size_t kRectTextRoom = 51;

// The printers write "x<separator> y" and "left<separator> top<separator> right<separator> bottom"
// into buffer and return the formatter's count.
template <class C>
int print_point(const POINT* point, C* buffer, C separator) noexcept {
  return format(buffer, kPointTextRoom, literal<C>("%d%c %d").text, static_cast<int>(point->x),
                unit_value(separator), static_cast<int>(point->y));
}

template <class C>
int print_rect(const RECT* rect, C* buffer, C separator) noexcept {
  const int s = unit_value(separator);
  return format(buffer, kRectTextRoom, literal<C>("%d%c %d%c %d%c %d").text, static_cast<int>(rect->left), s,
                static_cast<int>(rect->top), s, static_cast<int>(rect->right), s, static_cast<int>(rect->bottom));
}

// Removes every blank from text, splits the rest at separator (quote handling
// on) and, when that gives exactly `count` fields, reads them in order into
// values[] and returns true. Otherwise values[] is not written. The fields are
// those of the splitter exports (QZ_StringSplitA / W with quote handling): both
// use split_text.
template <class C>
bool read_fields(const C* text, C separator, int32_t* values, int count) noexcept {
  ScopedBuffer<C> work(text_length(text) + 1);
  if (!work) return false;
  copy_without(work.get(), text, C(' '));
  const SplitFields<C> fields(work.get(), separator, true);
  if (!fields.filled() || fields.count() != count) return false;
  for (int i = 0; i < count; ++i) values[i] = read_int32(fields[i]);
  return true;
}

// The readers: 1 with the record set when the text holds exactly its number of
// fields (see read_fields), else 0 with the record untouched.
template <class C>
int read_point(const C* text, POINT* point, C separator) noexcept {
  int32_t v[2];
  if (!read_fields(text, separator, v, 2)) return 0;
  point->x = v[0];
  point->y = v[1];
  return 1;
}

template <class C>
int read_rect(const C* text, RECT* rect, C separator) noexcept {
  int32_t v[4];
  if (!read_fields(text, separator, v, 4)) return 0;
  rect->left = v[0];
  rect->top = v[1];
  rect->right = v[2];
  rect->bottom = v[3];
  return 1;
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API int QZ_PointStringA(const POINT* point, char* buffer, char separator) {
  return qz::print_point(point, buffer, separator);
}

QZ_API int QZ_PointStringW(const POINT* point, WCHAR* buffer, WCHAR separator) {
  return qz::print_point(point, buffer, separator);
}

QZ_API int QZ_RectStringA(const RECT* rect, char* buffer, char separator) {
  return qz::print_rect(rect, buffer, separator);
}

QZ_API int QZ_RectStringW(const RECT* rect, WCHAR* buffer, WCHAR separator) {
  return qz::print_rect(rect, buffer, separator);
}

QZ_API int QZ_StringPointA(const char* text, POINT* point, char separator) {
  return qz::read_point(text, point, separator);
}

QZ_API int QZ_StringPointW(const WCHAR* text, POINT* point, WCHAR separator) {
  return qz::read_point(text, point, separator);
}

QZ_API int QZ_StringRectA(const char* text, RECT* rect, char separator) {
  return qz::read_rect(text, rect, separator);
}

QZ_API int QZ_StringRectW(const WCHAR* text, RECT* rect, WCHAR separator) {
  return qz::read_rect(text, rect, separator);
}

}  // extern "C"
