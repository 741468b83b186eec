// The formatter of format.h.
#include "runtime/format.h"

#include <climits>
#include <cstdint>

namespace qz {
namespace {

// Writes units into buffer[0..capacity) while the terminator still fits;
// remembers that something did not.
template <class C>
class BoundedWriter {
 public:
  BoundedWriter(C* buffer, size_t capacity) noexcept : buffer_(buffer), capacity_(capacity) {}

  void put(C c) noexcept {
    if (length_ + 1 < capacity_ && length_ < static_cast<size_t>(INT_MAX)) {
      buffer_[length_++] = c;
    } else {
      overflow_ = true;
    }
  }
  void put_repeated(C c, size_t count) noexcept {
    for (size_t i = 0; i < count && !overflow_; ++i) put(c);
  }

  int finish() noexcept {
    if (capacity_ == 0) return -1;
    if (overflow_) {
      buffer_[0] = 0;
      return -1;
    }
    buffer_[length_] = 0;
    return static_cast<int>(length_);
  }
  bool overflow() const noexcept { return overflow_; }

 private:
  C* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool overflow_ = false;
};

struct Directive {
  bool left = false;
  bool zeros = false;
  size_t width = 0;
  bool wide_value = false;  // ll or I64
};

// Writes a field: sign (or nothing), then body, padded to the width.
template <class C, class Body>
void put_field(BoundedWriter<C>& out, const Directive& d, bool minus, const Body* body, size_t length,
               bool numeric) {
  const size_t used = length + (minus ? 1 : 0);
  const size_t pad = d.width > used ? d.width - used : 0;
  if (!d.left && !(d.zeros && numeric)) out.put_repeated(C(' '), pad);
  if (minus) out.put(C('-'));
  if (!d.left && d.zeros && numeric) out.put_repeated(C('0'), pad);
  for (size_t i = 0; i < length && !out.overflow(); ++i) out.put(static_cast<C>(body[i]));
  if (d.left) out.put_repeated(C(' '), pad);
}

// Digits of magnitude in radix 10 or 16 into digits[], most significant first.
size_t unsigned_digits(uint64_t magnitude, unsigned radix, bool upper, char* digits) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[24];
  size_t n = 0;
  do {
    reversed[n++] = set[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  for (size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace

template <class C>
int format_list(C* buffer, size_t capacity, const C* pattern, va_list args) noexcept {
  BoundedWriter<C> out(buffer, capacity);
  const C* p = pattern;
  while (*p && !out.overflow()) {
    if (*p != C('%')) {
      out.put(*p++);
      continue;
    }
    ++p;
    Directive d;
    for (;; ++p) {
      if (*p == C('-')) {
        d.left = true;
      } else if (*p == C('0')) {
        d.zeros = true;
      } else {
        break;
      }
    }
    // The width saturates: no field that large can fit any buffer.
    for (; *p >= C('0') && *p <= C('9'); ++p) {
      const size_t digit = static_cast<size_t>(*p - C('0'));
      d.width = d.width > (SIZE_MAX - digit) / 10 ? SIZE_MAX : d.width * 10 + digit;
    }
    if (p[0] == C('I') && p[1] == C('6') && p[2] == C('4')) {
      d.wide_value = true;
      p += 3;
    } else if (p[0] == C('l') && p[1] == C('l')) {
      d.wide_value = true;
      p += 2;
    } else if (p[0] == C('l')) {
      p += 1;
    }
    const C kind = *p;
    if (kind == 0) break;
    ++p;
    char digits[24];
    if (kind == C('d') || kind == C('i')) {
      const int64_t value = d.wide_value ? va_arg(args, long long) : va_arg(args, int);
      const bool minus = value < 0;
      const uint64_t magnitude = minus ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      put_field(out, d, minus, digits, unsigned_digits(magnitude, 10, false, digits), true);
    } else if (kind == C('u') || kind == C('x') || kind == C('X')) {
      const uint64_t value =
          d.wide_value ? va_arg(args, unsigned long long) : static_cast<uint64_t>(va_arg(args, unsigned int));
      const unsigned radix = kind == C('u') ? 10 : 16;
      put_field(out, d, false, digits, unsigned_digits(value, radix, kind == C('X'), digits), true);
    } else if (kind == C('c')) {
      const C unit = static_cast<C>(va_arg(args, int));
      put_field(out, d, false, &unit, 1, false);
    } else if (kind == C('s')) {
      static const C null_text[] = {C('('), C('n'), C('u'), C('l'), C('l'), C(')'), C(0)};
      const C* text = va_arg(args, const C*);
      if (!text) text = null_text;
      size_t length = 0;
      while (text[length]) ++length;
      put_field(out, d, false, text, length, false);
    } else {
      // %% and any letter the formatter does not know: the letter itself.
      out.put(kind);
    }
  }
  return out.finish();
}

template <class C>
int format(C* buffer, size_t capacity, const C* pattern, ...) noexcept {
  va_list args;
  va_start(args, pattern);
  const int result = format_list(buffer, capacity, pattern, args);
  va_end(args);
  return result;
}

template int format_list<char>(char*, size_t, const char*, va_list) noexcept;
template int format_list<WCHAR>(WCHAR*, size_t, const WCHAR*, va_list) noexcept;
template int format<char>(char*, size_t, const char*, ...) noexcept;
template int format<WCHAR>(WCHAR*, size_t, const WCHAR*, ...) noexcept;

}  // namespace qz
