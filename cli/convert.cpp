/*
 * Puts one byte-based interface over two sets of converters, the cp932 core for pairs with
 * Shift-JIS and the UTF codec for UTF-8 with UTF-16, which count in code units and report problems
 * in their own terms. convert_span picks the converter; a conversion into the same encoding is
 * made in two steps through another one, so malformed text is still found. The helpers for
 * messages and columns use the same conversion, so what they show and count agrees with the
 * output. Nothing is kept between calls, which lets several threads use the functions at once.
 */
#include "convert.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/cp932.h"
#include "runtime/utf.h"

namespace cli {

namespace {

// The pointer must be aligned for WCHAR; text from elsewhere is copied into a WCHAR array first,
// as replacement_text does.
const WCHAR* as_units(const char* p) { return reinterpret_cast<const WCHAR*>(p); }
WCHAR* as_units(char* p) { return reinterpret_cast<WCHAR*>(p); }
const unsigned char* as_bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

Problem from_core(qz::Cp932Problem problem, Encoding from) {
  switch (problem) {
    case qz::Cp932Problem::kUndefinedPair: return Problem::undefined_pair;
    case qz::Cp932Problem::kLoneLead: return Problem::lone_lead;
    case qz::Cp932Problem::kUndefinedByte: return Problem::undefined_byte;
    // The core has one value for malformed input of either kind, so the source encoding decides
    // which it was.
    case qz::Cp932Problem::kMalformedInput:
      return from == Encoding::utf16 ? Problem::lone_surrogate : Problem::malformed_utf8;
    case qz::Cp932Problem::kBestFit: return Problem::best_fit;
    case qz::Cp932Problem::kNoForm: return Problem::no_form;
    default: return Problem::none;  // kNone, and kNoRoom, which the capacities rule out
  }
}

Problem from_codec(qz::UtfProblem problem) {
  switch (problem) {
    case qz::UtfProblem::kMalformed:
    // A sequence cut off at the end of the text counts as malformed, like one broken in the
    // middle.
    case qz::UtfProblem::kTruncated: return Problem::malformed_utf8;
    case qz::UtfProblem::kLoneSurrogate: return Problem::lone_surrogate;
    default: return Problem::none;
  }
}

// A core result in bytes.
Span span_of(const qz::Cp932Result& r, Encoding from, Encoding to) {
  // Positions in the source are scaled by its unit size and the written count by that of the
  // target: 10 units read from UTF-16 and 12 written to UTF-8 give 20 and 12 bytes.
  return {r.read * unit_size(from), r.written * unit_size(to), from_core(r.problem, from),
          r.problem_at * unit_size(from)};
}

// The runtime codec replaces and goes on; for `stop`, the span is converted again
// up to the first bad sequence, which always begins between characters.
template <class Convert>
Span codec_span(Encoding from, Encoding to, Convert convert, size_t units, bool stop, bool at_end) {
  qz::UtfResult r = convert(units, at_end);
  Span span{r.read * unit_size(from), r.written * unit_size(to), from_codec(r.problem),
            r.problem_at * unit_size(from)};
  // For "ab", a bad byte and "cd" into UTF-16 the problem is at 2, so the second call converts
  // "ab" over the start of the same output, and the span says 2 bytes read and 4 written.
  // `problem` stays set to tell the caller why it ended there. What lies before the problem is
  // whole characters, so at_end can be true.
  if (stop && span.problem != Problem::none) {
    const qz::UtfResult before = convert(r.problem_at, true);
    span.read = span.problem_at;
    span.written = before.written * unit_size(to);
  }
  return span;
}

// `from` and `to` must differ: the last two returns take the remaining pairs for granted, and
// equal encodings would end in the wrong converter.
Span direct_span(Encoding from, Encoding to, const char* in, size_t size, char* out, size_t capacity,
                 bool stop, bool at_end) {
  const qz::OnProblem on_problem = stop ? qz::OnProblem::kStop : qz::OnProblem::kReplace;
  // Rounds down, so an odd last byte of UTF-16 is not read; process deals with it on its own.
  const size_t units = size / unit_size(from), room = capacity / unit_size(to);
  if (from == Encoding::sjis && to == Encoding::utf8) {
    return span_of(qz::convert_sjis_to_utf8(in, units, out, room, on_problem, at_end), from, to);
  }
  if (from == Encoding::sjis && to == Encoding::utf16) {
    return span_of(qz::convert_sjis_to_utf16(in, units, as_units(out), room, on_problem, at_end), from, to);
  }
  if (from == Encoding::utf8 && to == Encoding::sjis) {
    return span_of(qz::convert_utf8_to_sjis(in, units, out, room, on_problem, at_end), from, to);
  }
  if (from == Encoding::utf16 && to == Encoding::sjis) {
    return span_of(qz::convert_utf16_to_sjis(as_units(in), units, out, room, on_problem, at_end), from, to);
  }
  if (from == Encoding::utf8) {
    return codec_span(from, to, [&](size_t n, bool end) {
      return qz::utf8_to_utf16(in, n, as_units(out), room, qz::UtfPolicy::kReplace, end);
    }, units, stop, at_end);
  }
  return codec_span(from, to, [&](size_t n, bool end) {
    return qz::utf16_to_utf8(as_units(in), n, out, room, qz::UtfPolicy::kReplace, end);
  }, units, stop, at_end);
}

// The encoding a same-encoding conversion goes through (the smaller form).
Encoding via(Encoding e) { return e == Encoding::utf16 ? Encoding::utf8 : Encoding::utf16; }

size_t ratio(Encoding from, Encoding to) {
  // Output bytes per input byte at most: a Shift-JIS byte gives up to three
  // UTF-8 bytes (a half-width katakana), an ASCII byte two UTF-16 bytes, two
  // UTF-16 bytes up to three UTF-8 bytes; Shift-JIS is never longer.
  if (to == Encoding::sjis) return 1;
  if (to == Encoding::utf16) return 2;
  // Three bytes for two are 1.5 per byte, rounded up to 2 to stay in whole numbers.
  return from == Encoding::utf16 ? 2 : 3;
}

}  // namespace

bool encoding_from_name(const std::string& name, Encoding* encoding) {
  std::string lower;
  // Lower-cased by hand for ASCII letters alone, so the locale has no influence. On an unknown
  // name *encoding is left as it was.
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  if (lower == "sjis" || lower == "shift-jis" || lower == "shift_jis" || lower == "cp932") {
    *encoding = Encoding::sjis;
  } else if (lower == "utf8" || lower == "utf-8") {
    *encoding = Encoding::utf8;
  } else if (lower == "utf16" || lower == "utf-16" || lower == "utf-16le" || lower == "utf16le") {
    *encoding = Encoding::utf16;
  } else {
    return false;
  }
  return true;
}

const char* encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::sjis: return "Shift-JIS";
    case Encoding::utf8: return "UTF-8";
    case Encoding::utf16: return "UTF-16LE";
  }
  return "?";
}

// For equal encodings the growth of both steps is multiplied: UTF-8 through UTF-16 gives 2 * 2 *
// size + 8, more than is needed but sure to hold the result. The 8 bytes leave room even when the
// size is 0. Callers allocate by this, so it must not fall below what the converters can write.
size_t output_capacity(Encoding from, Encoding to, size_t size) {
  if (from == to) return ratio(from, via(from)) * ratio(via(from), to) * size + 8;
  return ratio(from, to) * size + 8;
}

Span convert_span(Encoding from, Encoding to, const char* in, size_t size, char* out, size_t capacity,
                  bool stop, bool at_end) {
  if (from != to) return direct_span(from, to, in, size, out, capacity, stop, at_end);
  // Same encoding: decoded and encoded again, so that what would be replaced is
  // replaced (and reported) exactly as in the other conversions.
  const Encoding middle = via(from);
  // Rounded up to whole units, so an odd capacity does not lose its last byte.
  std::vector<WCHAR> buffer((output_capacity(from, middle, size) + 1) / 2);
  char* middle_text = reinterpret_cast<char*>(buffer.data());
  Span first = direct_span(from, middle, in, size, middle_text, buffer.size() * 2, stop, at_end);
  // Only the first step honours `stop` and reports problems. Its output is complete characters, so
  // the second has at_end true. The returned span mixes the two: read and problem refer to the
  // source, written to the final output.
  const Span second = direct_span(middle, to, middle_text, first.written, out, capacity, false, true);
  first.written = second.written;
  return first;
}

// How far a checker must move on to pass the problem. `size` is what is left of the text from
// `at`, so that the decoder does not look beyond it. The kinds handled in the switch have a fixed
// length; the others are measured by decoding.
size_t problem_length(Encoding from, Problem problem, const char* at, size_t size) {
  switch (problem) {
    case Problem::undefined_pair: return 2;
    case Problem::none:
    case Problem::lone_lead:
    case Problem::undefined_byte:
    case Problem::odd_byte: return 1;
    default: break;
  }
  char32_t c = 0;
  if (from == Encoding::utf16) return 2 * static_cast<size_t>(qz::utf16_decode_step(as_units(at), size / 2, true, &c));
  const int n = qz::utf8_decode_step(as_bytes(at), size, true, &c);
  // The UTF-8 decoder gives a negative length for a malformed sequence; its absolute value is the
  // number of bytes to skip.
  return static_cast<size_t>(n < 0 ? -n : n);
}

// Converts the character by itself with the converter that makes the real output, so a message
// cannot name another replacement than the one used. The bytes are first copied into a WCHAR
// array, as `at` may not be aligned.
std::string replacement_text(Encoding from, Encoding to, const char* at, size_t length) {
  WCHAR source[4] = {0, 0, 0, 0};
  std::memcpy(source, at, length < sizeof source ? length : sizeof source);
  WCHAR target[16];
  char* out = reinterpret_cast<char*>(target);
  if (from == Encoding::utf16 && length % 2 == 1) {  // an odd byte becomes U+FFFD
    source[0] = 0xFFFD;
    length = 2;
    from = Encoding::utf16;
  }
  const Span span = convert_span(from, to, reinterpret_cast<const char*>(source), length, out, sizeof target,
                                 false, true);
  if (to == Encoding::sjis) {
    char utf8[32];
    const Span shown = convert_span(Encoding::sjis, Encoding::utf8, out, span.written, utf8, sizeof utf8, false, true);
    return "'" + std::string(utf8, shown.written) + "'";
  }
  std::string text;
  size_t i = 0;
  while (i < span.written) {
    char32_t c = 0;
    int n = to == Encoding::utf16 ? 2 * qz::utf16_decode_step(as_units(out + i), (span.written - i) / 2, true, &c)
                                  : qz::utf8_decode_step(as_bytes(out + i), span.written - i, true, &c);
    // Ends the loop if the decoder makes no progress, which would otherwise repeat for ever.
    if (n <= 0) break;
    char code[16];
    std::snprintf(code, sizeof code, "%sU+%04X", text.empty() ? "" : " ", static_cast<unsigned>(c));
    text += code;
    i += static_cast<size_t>(n);
  }
  return text;
}

// These texts are the start of a message; describe adds the bytes and the replacement. It words
// best_fit and no_form itself, so that it can name the character.
const char* problem_text(Problem problem) {
  switch (problem) {
    case Problem::none: return "no problem";
    case Problem::undefined_pair: return "undefined Shift-JIS pair";
    case Problem::lone_lead: return "Shift-JIS lead byte without its second byte";
    case Problem::undefined_byte: return "byte without a Shift-JIS character";
    case Problem::malformed_utf8: return "malformed UTF-8";
    case Problem::lone_surrogate: return "unpaired UTF-16 surrogate";
    case Problem::odd_byte: return "odd byte at the end of UTF-16";
    case Problem::best_fit: return "no exact Shift-JIS form, best fit";
    case Problem::no_form: return "no Shift-JIS form";
  }
  return "?";
}

// Gives the columns of Position. `data` must start at a character, or the first one is counted
// wrongly. The fixed array keeps memory constant however long the line is.
uint64_t count_characters(Encoding encoding, const char* data, size_t size) {
  // Decoded into UTF-16 a piece at a time: every unit but the second of a pair
  // is one character, and a replaced stretch is one U+FFFD or U+30FB.
  WCHAR units[2048];
  uint64_t count = 0;
  size_t done = 0;
  while (done < size) {
    size_t written = 0, read = 0;
    if (encoding == Encoding::utf16) {
      read = size - done < sizeof units ? size - done : sizeof units;
      // Whole units only; a single byte left at the very end is counted as one character by the
      // next line.
      read &= ~size_t{1};
      if (read == 0) return count + 1;  // an odd byte
      std::memcpy(units, data + done, read);
      written = read / 2;
      if (done + read < size && written > 0 && units[written - 1] >= 0xD800 && units[written - 1] <= 0xDBFF) {
        --written;  // a high surrogate: its partner comes with the next piece
        read -= 2;
      }
    } else {
      const Span span = convert_span(encoding, Encoding::utf16, data + done, size - done,
                                     reinterpret_cast<char*>(units), sizeof units, false, true);
      read = span.read;
      written = span.written / 2;
      if (read == 0) break;
    }
    for (size_t i = 0; i < written; ++i) {
      const char16_t u = static_cast<char16_t>(units[i]);
      // A low surrogate is skipped only directly after a high one, so a lone surrogate of either
      // kind still counts. D83D DE00 0041 gives 2: one for the pair and one for the letter.
      if (u < 0xDC00 || u > 0xDFFF || i == 0 || static_cast<char16_t>(units[i - 1]) < 0xD800 ||
          static_cast<char16_t>(units[i - 1]) > 0xDBFF) {
        ++count;
      }
    }
    done += read;
  }
  return count;
}

}  // namespace cli
