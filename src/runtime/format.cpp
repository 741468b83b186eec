// The formatter of format.h.
#include "runtime/format.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/text.h"

namespace qz {
namespace {

// Writes units into buffer[0..capacity) while the terminator still fits (and
// the text stays within INT_MAX units); remembers that something did not. Each
// piece is placed whole or not at all, after one check of the room left.
template <class C>
class BoundedWriter {
 public:
  BoundedWriter(C* buffer, size_t capacity) noexcept
      : buffer_(buffer), capacity_(capacity), room_(capacity == 0 ? 0 : capacity - 1) {
    if (room_ > static_cast<size_t>(INT_MAX)) room_ = static_cast<size_t>(INT_MAX);
  }

  void put(C c) noexcept {
    if (fits(1)) buffer_[length_++] = c;
  }
  // `count` units of body (units of the same width, or ASCII digits).
  template <class Body>
  void put_block(const Body* body, size_t count) noexcept {
    if (count == 0 || !fits(count)) return;
    C* out = buffer_ + length_;
    if constexpr (std::is_same_v<Body, C>) {
      std::memcpy(out, body, count * sizeof(C));
    } else {
      for (size_t i = 0; i < count; ++i) out[i] = static_cast<C>(body[i]);
    }
    length_ += count;
  }
  void put_repeated(C c, size_t count) noexcept {
    if (!fits(count)) return;
    C* out = buffer_ + length_;
    for (size_t i = 0; i < count; ++i) out[i] = c;
    length_ += count;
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
  bool fits(size_t count) noexcept {
    if (!overflow_ && count <= room_ - length_) return true;
    overflow_ = true;
    return false;
  }

  C* buffer_;
  size_t capacity_;
  size_t room_;  // the longest text that leaves room for the terminator
  size_t length_ = 0;
  bool overflow_ = false;
};

struct Directive {
  bool left = false;
  bool zeros = false;
  size_t width = 0;
  bool wide_value = false;  // ll or I64
};

// Writes a field that the width pads: sign (or nothing), then body, `pad`
// blanks or zeros on the side the directive names.
template <class C, class Body>
void put_padded(BoundedWriter<C>& out, const Directive& d, bool minus, const Body* body, size_t length,
                bool numeric, size_t pad) {
  if (!d.left && !(d.zeros && numeric)) out.put_repeated(C(' '), pad);
  if (minus) out.put(C('-'));
  if (!d.left && d.zeros && numeric) out.put_repeated(C('0'), pad);
  out.put_block(body, length);
  if (d.left) out.put_repeated(C(' '), pad);
}

// Writes a field: sign (or nothing), then body, padded to the width.
template <class C, class Body>
inline void put_field(BoundedWriter<C>& out, const Directive& d, bool minus, const Body* body, size_t length,
                      bool numeric) {
  const size_t used = length + (minus ? 1 : 0);
  if (d.width > used) {
    put_padded(out, d, minus, body, length, numeric, d.width - used);
    return;
  }
  if (minus) out.put(C('-'));
  out.put_block(body, length);
}

// Digits of magnitude in radix 10 or 16 (the only ones used), written
// backwards so that they end at `end`; returns the first (most significant).
char* unsigned_digits(uint64_t magnitude, unsigned radix, bool upper, char* end) {
  char* first = end;
  if (radix == 10) {
    do {
      *--first = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    return first;
  }
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    *--first = set[magnitude & 15];
    magnitude >>= 4;
  } while (magnitude != 0);
  return first;
}

// Units of a terminated text: the C library's strlen for narrow texts.
size_t units_of(const char* text) noexcept { return std::strlen(text); }
size_t units_of(const WCHAR* text) noexcept { return text_length(text); }

}  // namespace

template <class C>
int format_list(C* buffer, size_t capacity, const C* pattern, va_list args) noexcept {
  BoundedWriter<C> out(buffer, capacity);
  const C* p = pattern;
  while (*p && !out.overflow()) {
    if (*p != C('%')) {
      // A run of literal units up to the next directive, placed at once.
      const C* run = p;
      while (*p && *p != C('%')) ++p;
      out.put_block(run, static_cast<size_t>(p - run));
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
    char* const digits_end = digits + sizeof digits;
    if (kind == C('d') || kind == C('i')) {
      const int64_t value = d.wide_value ? va_arg(args, long long) : va_arg(args, int);
      const bool minus = value < 0;
      const uint64_t magnitude = minus ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      const char* first = unsigned_digits(magnitude, 10, false, digits_end);
      put_field(out, d, minus, first, static_cast<size_t>(digits_end - first), true);
    } else if (kind == C('u') || kind == C('x') || kind == C('X')) {
      const uint64_t value =
          d.wide_value ? va_arg(args, unsigned long long) : static_cast<uint64_t>(va_arg(args, unsigned int));
      const unsigned radix = kind == C('u') ? 10 : 16;
      const char* first = unsigned_digits(value, radix, kind == C('X'), digits_end);
      put_field(out, d, false, first, static_cast<size_t>(digits_end - first), true);
    } else if (kind == C('c')) {
      const C unit = static_cast<C>(va_arg(args, int));
      put_field(out, d, false, &unit, 1, false);
    } else if (kind == C('s')) {
      static const C null_text[] = {C('('), C('n'), C('u'), C('l'), C('l'), C(')'), C(0)};
      const C* text = va_arg(args, const C*);
      if (!text) text = null_text;
      put_field(out, d, false, text, units_of(text), false);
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
