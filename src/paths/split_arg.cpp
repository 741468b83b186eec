// The first argument of a text and the rest, without the Windows splitter:
// a text beginning with a double quote gives what stands up to the next quote,
// and the rest starts one character after that quote; any other text gives
// what stands up to the first blank (quotes included), and the rest starts
// after that blank. Only the blank separates, and only one is consumed.
#include "paths/path_text.h"
#include "strings/counting_copy.h"

namespace qz {
namespace {

// first and rest (each kMaxPath units, either may be null) get the two pieces;
// a text of kMaxPath units or more gives two empty pieces.
template <class C>
void split_first_argument(const C* text, C* first, C* rest) noexcept {
  if (first) first[0] = 0;
  if (rest) rest[0] = 0;
  C work[kMaxPath];
  if (!copy_text(work, kMaxPath, or_empty(text))) return;
  const size_t length = text_length(work);

  C first_piece[kMaxPath] = {};
  size_t rest_from;
  if (work[0] == C('"')) {
    const size_t copied = static_cast<size_t>(copy_until(first_piece, work + 1, C('"'), kMaxPath, false));
    const size_t after_quote = copied + 2;  // the character after the closing quote is skipped
    rest_from = after_quote < length ? after_quote + char_units(work + after_quote) : length;
  } else {
    const size_t copied = static_cast<size_t>(copy_until(first_piece, work, C(' '), kMaxPath, false));
    rest_from = copied < length ? copied + 1 : length;
  }
  if (first && first_piece[0]) copy_text(first, kMaxPath, first_piece);
  if (rest && rest_from < length) copy_text(rest, kMaxPath, work + rest_from);
}

}  // namespace
}  // namespace qz

extern "C" {

QZ_API void QZ_SplitArgA(const char* text, char* first, char* rest) {
  qz::split_first_argument(text, first, rest);
}
QZ_API void QZ_SplitArgW(const WCHAR* text, WCHAR* first, WCHAR* rest) {
  qz::split_first_argument(text, first, rest);
}

}  // extern "C"
