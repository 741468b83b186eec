// The line reader of Linux text streams: fgets and fgetws with the Windows text
// mode, taking each line's text from the cookie's raw block directly instead
// of unit by unit through glibc.
//
// The text comes from the block; at the end of the text, or on a failure, one
// read through glibc that the cookie answers with 0 or -1 sets the FILE's own
// indicator. Once the FILE has been handed out to the caller, the line's first
// units are asked of glibc, so that units the caller pushed back with ungetc
// (which glibc holds) come first; when glibc passes a read on to the cookie,
// nothing is pushed back any more and the rest comes from the block. (That
// read costs about as much as the rest of a short line, so it is made only for
// a FILE the caller may have used.) A narrow piece cut short by the capacity
// never ends on a lead byte: that byte goes back to the block.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <stdio.h>
#include <sys/single_threaded.h>

#include <cstring>

#include "frame/text.h"
#include "platform/linux/text_stream_cookie.h"

namespace qz::os {

namespace {

// A narrow line straight from the raw block: the bytes up to the next LF, CR
// or Ctrl-Z are copied whole. Returns the bytes stored; *ended tells whether
// the text ended (or failed).
size_t read_narrow_line(TextStream* c, char* out, size_t room, Next* ended) noexcept {
  size_t n = 0;
  *ended = Next::kUnit;
  if (c->at_ctrl_z) {
    *ended = Next::kEnd;
    return 0;
  }
  while (n < room) {
    if (c->raw_pos == c->raw_end) {
      if (!fill(c, 1)) {
        *ended = Next::kError;
        break;
      }
      if (c->raw_pos == c->raw_end) {
        *ended = Next::kEnd;
        break;
      }
    }
    size_t span = c->raw_end - c->raw_pos;
    if (span > room - n) span = room - n;
    const unsigned char* from = c->raw + c->raw_pos;
    const size_t plain = find_special(from, span);
    std::memcpy(out + n, from, plain);
    n += plain;
    c->raw_pos += plain;
    if (plain == span) continue;  // room full, or block used up
    const unsigned b = from[plain];
    if (b == kLf) {
      out[n++] = static_cast<char>(kLf);
      c->raw_pos += 1;
      return n;
    }
    if (b == kCtrlZ) {
      c->at_ctrl_z = true;
      *ended = Next::kEnd;
      break;
    }
    // A CR: CR LF ends the line; any other CR is kept.
    if (c->raw_end - c->raw_pos < 2 && !fill(c, 2)) {
      *ended = Next::kError;
      break;
    }
    if (c->raw_end - c->raw_pos >= 2 && c->raw[c->raw_pos + 1] == kLf) {
      out[n++] = static_cast<char>(kLf);
      c->raw_pos += 2;
      return n;
    }
    out[n++] = static_cast<char>(kCr);
    c->raw_pos += 1;
  }
  return n;
}

// A wide line: UTF-16 files copied straight from the raw block up to the next
// LF, CR or Ctrl-Z; the others (and CR, Ctrl-Z) through next_unit.
size_t read_wide_line(TextStream* c, WCHAR* out, size_t room, Next* ended) noexcept {
  size_t n = 0;
  *ended = Next::kUnit;
  while (n < room) {
    if (c->encoding == StreamEncoding::kUtf16 && !c->pending_unit && !c->at_ctrl_z) {
      if (c->raw_end - c->raw_pos < 4 && !fill(c, 4)) {
        *ended = Next::kError;
        break;
      }
      size_t span = (c->raw_end - c->raw_pos) / 2;
      if (span > room - n) span = room - n;
      if (span > 0) {
        const unsigned char* from = c->raw + c->raw_pos;
        const size_t plain = find_special_unit(from, span);
        std::memcpy(out + n, from, plain * sizeof(WCHAR));
        n += plain;
        c->raw_pos += 2 * plain;
        if (plain == span) continue;  // room full, or block used up
        if (from[2 * plain] == kLf) {
          out[n++] = static_cast<WCHAR>(kLf);
          c->raw_pos += 2;
          return n;
        }
      }
    }
    unsigned u = 0;
    *ended = next_unit(c, &u);
    if (*ended != Next::kUnit) break;
    out[n++] = static_cast<WCHAR>(u);
    if (u == kLf) break;
  }
  return n;
}

// True when the last byte of text[0, length) is the lead byte of a character
// whose second byte is not in the text: the text is walked from its start, a
// lead byte taking the byte after it.
bool ends_inside_character(const char* text, size_t length) noexcept {
  size_t i = 0;
  while (i + 1 < length) i += is_lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  return i + 1 == length && is_lead_byte(static_cast<unsigned char>(text[i]));
}

size_t read_from_block(TextStream* c, char* out, size_t room, Next* ended) noexcept {
  return read_narrow_line(c, out, room, ended);
}
size_t read_from_block(TextStream* c, WCHAR* out, size_t room, Next* ended) noexcept {
  return read_wide_line(c, out, room, ended);
}

// The next unit glibc hands out: a unit pushed back, or the first unit the
// cookie gives it (c->glibc_read tells which). EOF once glibc's indicator is set.
template <class C>
int unit_through_glibc(TextStream* c) noexcept {
  FILE* stream = c->stream;
  c->glibc_read = false;
  const int low = getc_unlocked(stream);
  if (sizeof(C) == 1 || low == EOF || !c->unicode) return low;
  if (c->glibc_read) {
    // The cookie gave glibc the unit's first byte and keeps the second.
    const int high = c->pending_byte < 0 ? 0 : c->pending_byte;
    c->pending_byte = -1;
    return low | (high << 8);
  }
  const int high = getc_unlocked(stream);
  return high == EOF ? EOF : low | (high << 8);
}

template <class C>
C* read_locked(TextStream* c, C* buffer, size_t room, size_t* length) noexcept {
  FILE* stream = c->stream;
  if (feof_unlocked(stream)) return nullptr;  // the end is sticky
  c->raw_eof = false;                         // the file may have grown since
  // Half a unit taken through the FILE: the line starts at the next whole unit.
  c->pending_byte = -1;
  c->mark_pos = c->raw_pos;
  c->mark_pending = c->pending_unit;
  c->mark_valid = true;
  size_t n = 0;
  size_t pushed_back = 0;  // units at the start that glibc held
  bool line_end = false;
  bool from_block = true;
  if (c->handed_out) {
    from_block = false;
    while (n < room) {
      const int unit = unit_through_glibc<C>(c);
      if (unit == EOF) break;  // glibc has set its indicator
      buffer[n++] = static_cast<C>(unit);
      if (!c->glibc_read) ++pushed_back;
      if (unit == static_cast<int>(kLf)) {
        line_end = true;
        break;
      }
      if (c->glibc_read) {
        from_block = true;
        break;
      }
    }
  }
  c->pushed_back = pushed_back;
  if (from_block && !line_end && n < room) {
    Next ended = Next::kUnit;
    n += read_from_block(c, buffer + n, room - n, &ended);
    if (ended == Next::kEnd) set_indicator(c, Answer::kEnd);
    if (ended == Next::kError) set_indicator(c, Answer::kFailure);
    line_end = n > 0 && buffer[n - 1] == static_cast<C>(kLf);
  }
  if constexpr (sizeof(C) == 1) {
    // A piece cut by the capacity gives back a lead byte that would end it.
    if (!line_end && n == room && room >= 2 && ends_inside_character(buffer, n)) {
      --n;
      if (n >= pushed_back) {
        c->raw_pos -= 1;  // copied from the block last
      } else {
        ungetc(static_cast<unsigned char>(buffer[n]), stream);
      }
    }
  }
  if (n == 0) return nullptr;
  buffer[n] = 0;
  if (length) *length = n;
  return buffer;
}

}  // namespace

template <class C>
C* read_line_from_block(TextStream* c, C* buffer, int capacity, size_t* length) noexcept {
  // The lock guards against the caller's own use of the FILE on other threads.
  const bool lock = !__libc_single_threaded;
  if (lock) flockfile(c->stream);
  C* result = read_locked(c, buffer, static_cast<size_t>(capacity) - 1, length);
  if (lock) funlockfile(c->stream);
  return result;
}

template char* read_line_from_block(TextStream*, char*, int, size_t*) noexcept;
template WCHAR* read_line_from_block(TextStream*, WCHAR*, int, size_t*) noexcept;

void unread_unit(TextStream* c, WCHAR unit) noexcept {
  if (c->pushed_back == 0 && c->mark_valid) {
    // Back to where the unit began in the block.
    c->raw_pos = c->mark_pos;
    c->pending_unit = c->mark_pending;
    c->pending_byte = -1;
    c->at_ctrl_z = false;
    c->mark_valid = false;
    return;
  }
  // The unit was one the caller had pushed back: it goes back to glibc.
  const unsigned u = static_cast<char16_t>(unit);
  if (c->unicode) ungetc(static_cast<int>(u >> 8), c->stream);
  ungetc(static_cast<int>(u & 0xFF), c->stream);
}

}  // namespace qz::os
