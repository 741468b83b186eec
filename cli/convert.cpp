#include "convert.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "qzutil.h"
#include "unicode.h"

namespace cli {

namespace {

constexpr size_t kChunk = size_t{1} << 20;  // bytes read at a time
constexpr uint16_t kSjisDefault = 0x30FB;    // what code page 932 gives an undefined pair

bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string hex_byte(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// Where a chunk of Shift-JIS may end. After a byte that cannot begin a
// double-byte character a new character always begins, whatever came before;
// in a run of lead bytes after that point the bytes pair up from the start of
// the run. So the cut falls after the last complete pair of the final run.
size_t sjis_cut(const unsigned char* p, size_t length) {
  size_t boundary = length;
  while (boundary > 0 && is_lead_byte(p[boundary - 1])) --boundary;
  return boundary + ((length - boundary) & ~size_t{1});
}

// Decodes p[0, length) with the library, run by run between NUL bytes (the
// library's conversion works on terminated texts; a NUL byte is U+0000).
// p[length] must be writable: it is the terminator of the last run.
void sjis_decode(unsigned char* p, size_t length, wstring* units) {
  const unsigned char saved = p[length];
  p[length] = 0;
  size_t i = 0;
  while (i < length) {
    const char* run = reinterpret_cast<const char*>(p + i);
    const size_t run_length = std::strlen(run);
    if (run_length == 0) {
      units->push_back(0);
      ++i;
      continue;
    }
    const size_t old = units->size();
    units->resize(old + run_length + 1);  // a byte gives at most one unit
    const int written = QZ_SJIS2UNICODE(run, &(*units)[old], static_cast<int>(run_length + 1));
    units->resize(old + (written > 0 ? static_cast<size_t>(written) - 1 : 0));
    i += run_length;
  }
  p[length] = saved;
}

// Encodes units with the library, run by run between U+0000 units.
void sjis_encode(wstring* units, std::string* out) {
  const size_t length = units->size();
  units->push_back(0);  // terminator of the last run
  std::vector<char> buffer;
  size_t i = 0;
  while (i < length) {
    const WCHAR* run = units->data() + i;
    const size_t run_length = std::char_traits<WCHAR>::length(run);
    if (run_length == 0) {
      out->push_back('\0');
      ++i;
      continue;
    }
    buffer.resize(2 * run_length + 1);  // a unit gives at most two bytes
    const int written = QZ_UNICODE2SJIS(run, buffer.data(), static_cast<int>(buffer.size()));
    if (written > 0) out->append(buffer.data(), static_cast<size_t>(written) - 1);
    i += run_length;
  }
  units->pop_back();
}

// Decodes UTF-8 up to an incomplete sequence at the end (kept for the next
// chunk unless at_end). With `check`, stops at the first malformed sequence.
size_t utf8_decode(const unsigned char* p, size_t length, bool at_end, wstring* units,
                   CheckResult* check, uint64_t base) {
  size_t i = 0;
  while (i < length) {
    uint32_t c = 0;
    const int n = utf8_step(p + i, length - i, at_end, &c);
    if (n == 0) break;
    if (n < 0) {
      if (check) {
        check->valid = false;
        check->offset = base + i;
        check->reason = i + static_cast<size_t>(-n) >= length && at_end && p[i] >= 0xC2 && p[i] <= 0xF4
                            ? "UTF-8 sequence cut off by the end of the input"
                            : "malformed UTF-8 (byte " + hex_byte(p[i]) + ")";
        return i;
      }
      c = kReplacement;
      i += static_cast<size_t>(-n);
    } else {
      i += static_cast<size_t>(n);
    }
    if (units) append_utf16(c, units);
  }
  return i;
}

// Decodes UTF-16 little-endian up to an odd byte or a high surrogate at the end
// (kept unless at_end). Units pass unchanged; with `check`, stops at the first
// unpaired surrogate.
size_t utf16_decode(const unsigned char* p, size_t length, bool at_end, wstring* units,
                    CheckResult* check, uint64_t base) {
  size_t i = 0;
  while (i + 1 < length) {
    const WCHAR u[2] = {static_cast<WCHAR>(p[i] | (p[i + 1] << 8)),
                        static_cast<WCHAR>(i + 3 < length ? p[i + 2] | (p[i + 3] << 8) : 0)};
    uint32_t c = 0;
    const int n = utf16_step(u, i + 3 < length ? 2 : 1, at_end, &c);
    if (n == 0) break;
    if (check && is_surrogate(c)) {
      check->valid = false;
      check->offset = base + i;
      check->reason = c < 0xDC00 ? "high surrogate without its low surrogate"
                                 : "low surrogate without a high surrogate before it";
      return i;
    }
    if (units) units->append(u, static_cast<size_t>(n));
    i += 2 * static_cast<size_t>(n);
  }
  if (at_end && i + 1 == length) {  // an odd byte at the very end
    if (check) {
      check->valid = false;
      check->offset = base + i;
      check->reason = "odd byte at the end of UTF-16 input";
      return i;
    }
    if (units) units->push_back(static_cast<WCHAR>(kReplacement));
    ++i;
  }
  return i;
}

// Checks Shift-JIS character by character: a pair must be a character of code
// page 932, a single byte must not be one of the bytes the code page leaves
// unassigned (0x80, 0xA0, 0xFD-0xFF), and a lead byte needs its second byte.
size_t sjis_check(const unsigned char* p, size_t length, bool at_end, CheckResult* check,
                  uint64_t base) {
  const size_t end = at_end ? length : sjis_cut(p, length);
  size_t i = 0;
  while (i < end) {
    const unsigned char b = p[i];
    if (is_lead_byte(b)) {
      if (i + 1 >= end || p[i + 1] == 0) {
        check->valid = false;
        check->offset = base + i;
        check->reason = "lead byte " + hex_byte(b) + " without its second byte";
        return i;
      }
      const char pair[3] = {static_cast<char>(b), static_cast<char>(p[i + 1]), 0};
      WCHAR unit[3] = {0, 0, 0};
      QZ_SJIS2UNICODE(pair, unit, 3);
      if (static_cast<uint16_t>(unit[0]) == kSjisDefault && !(b == 0x81 && p[i + 1] == 0x45)) {
        check->valid = false;
        check->offset = base + i;
        check->reason = hex_byte(b) + " " + hex_byte(p[i + 1]) + " is not a character of code page 932";
        return i;
      }
      i += 2;
      continue;
    }
    if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      check->valid = false;
      check->offset = base + i;
      check->reason = "byte " + hex_byte(b) + " is not a character of code page 932";
      return i;
    }
    ++i;
  }
  return i;
}

// Reads the next chunk after the `*have` bytes kept at the front of `buffer`.
bool read_chunk(FILE* in, std::vector<unsigned char>* buffer, size_t* have, bool* at_end,
                uint64_t* total, std::string* error) {
  const size_t n = std::fread(buffer->data() + *have, 1, kChunk, in);
  if (n < kChunk) {
    if (std::ferror(in)) {
      *error = std::string("read error: ") + std::strerror(errno);
      return false;
    }
    *at_end = true;
  }
  *have += n;
  *total += n;
  return true;
}

// The length of a byte-order mark at the start of the input, 0 when none.
size_t bom_length(Encoding from, const unsigned char* p, size_t length) {
  if (from == Encoding::utf8 && length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 3;
  if (from == Encoding::utf16 && length >= 2 && p[0] == 0xFF && p[1] == 0xFE) return 2;
  return 0;
}

bool big_endian_mark(Encoding from, const unsigned char* p, size_t length) {
  return from == Encoding::utf16 && length >= 2 && p[0] == 0xFE && p[1] == 0xFF;
}

}  // namespace

bool encoding_from_name(const std::string& name, Encoding* encoding) {
  std::string lower;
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

bool convert_stream(FILE* in, FILE* out, const ConvertOptions& options, const Progress& progress,
                    std::string* error) {
  std::vector<unsigned char> buffer(kChunk + 8);  // a few bytes kept from the last chunk, and a terminator
  size_t have = 0;
  bool at_end = false, first = true;
  uint64_t total = 0;
  wstring units;
  std::string bytes;
  if (options.bom && options.to == Encoding::utf8) bytes = "\xEF\xBB\xBF";
  if (options.bom && options.to == Encoding::utf16) bytes = "\xFF\xFE";
  while (!at_end) {
    if (!read_chunk(in, &buffer, &have, &at_end, &total, error)) return false;
    size_t start = 0;
    if (first) {
      first = false;
      if (big_endian_mark(options.from, buffer.data(), have)) {
        *error = "the input starts with a big-endian byte-order mark; only UTF-16LE is read";
        return false;
      }
      start = bom_length(options.from, buffer.data(), have);
    }
    unsigned char* p = buffer.data() + start;
    const size_t length = have - start;
    size_t used = 0;
    units.clear();
    switch (options.from) {
      case Encoding::sjis:
        used = at_end ? length : sjis_cut(p, length);
        sjis_decode(p, used, &units);
        break;
      case Encoding::utf8: used = utf8_decode(p, length, at_end, &units, nullptr, 0); break;
      case Encoding::utf16: used = utf16_decode(p, length, at_end, &units, nullptr, 0); break;
    }
    switch (options.to) {
      case Encoding::sjis: sjis_encode(&units, &bytes); break;
      case Encoding::utf8: {
        size_t i = 0;
        while (i < units.size()) {
          uint32_t c = 0;
          i += static_cast<size_t>(utf16_step(units.data() + i, units.size() - i, true, &c));
          append_utf8(is_surrogate(c) ? kReplacement : c, &bytes);
        }
        break;
      }
      case Encoding::utf16:
        for (WCHAR u : units) {
          bytes.push_back(static_cast<char>(static_cast<uint16_t>(u) & 0xFF));
          bytes.push_back(static_cast<char>(static_cast<uint16_t>(u) >> 8));
        }
        break;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
      *error = std::string("write error: ") + std::strerror(errno);
      return false;
    }
    bytes.clear();
    have = length - used;
    std::memmove(buffer.data(), p + used, have);
    if (progress) progress(total);
  }
  if (std::fflush(out) != 0) {
    *error = std::string("write error: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool check_stream(FILE* in, Encoding from, const Progress& progress, CheckResult* result,
                  std::string* error) {
  std::vector<unsigned char> buffer(kChunk + 8);
  size_t have = 0;
  bool at_end = false, first = true;
  uint64_t total = 0;
  uint64_t base = 0;  // input offset of buffer[0]
  *result = CheckResult();
  while (!at_end) {
    if (!read_chunk(in, &buffer, &have, &at_end, &total, error)) return false;
    size_t start = 0;
    if (first) {
      first = false;
      if (big_endian_mark(from, buffer.data(), have)) {
        result->valid = false;
        result->reason = "big-endian byte-order mark; only UTF-16LE is read";
        result->bytes = total;
        return true;
      }
      start = bom_length(from, buffer.data(), have);
    }
    const unsigned char* p = buffer.data() + start;
    const size_t length = have - start;
    size_t used = 0;
    switch (from) {
      case Encoding::sjis: used = sjis_check(p, length, at_end, result, base + start); break;
      case Encoding::utf8: used = utf8_decode(p, length, at_end, nullptr, result, base + start); break;
      case Encoding::utf16: used = utf16_decode(p, length, at_end, nullptr, result, base + start); break;
    }
    result->bytes = total;
    if (!result->valid) return true;
    base += start + used;
    have = length - used;
    std::memmove(buffer.data(), p + used, have);
    if (progress) progress(total);
  }
  return true;
}

}  // namespace cli
