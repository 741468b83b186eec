// Shift-JIS <-> UTF-16 conversion: QZ_SJIS2UNICODE / QZ_UNICODE2SJIS side by side
// with glibc iconv (CP932), ICU (ibm-943_P15A-2003, ICU's form of Windows code
// page 932) and a plain table converter (the floor: 64 K-entry tables, one lookup
// per character, a 16-byte SSE2 test that copies ASCII blocks) and a memcpy of
// the input bytes (what the memory costs), on three
// deterministic corpora of about 1 MB and on 60-byte lines; and the library's
// internal length-based Shift-JIS <-> UTF-8 conversions beside iconv's. The
// figures are MB/s of input; at the end a table gives the library's ratios
// (medians when run with --benchmark_repetitions). Before measuring, the floor
// converter's output is checked against the library's on every corpus.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/cp932.h"
#include "qzutil.h"

namespace {

// Measures each converter on the same texts and prints how the library's throughput compares.
// corpora() builds the texts once and keeps each in Shift-JIS, UTF-16 and UTF-8 at the same index,
// so one direction's input is the other direction's expected result. main registers a benchmark
// per corpus, direction and engine, then has floor_agrees() compare the table converter with the
// library. That call also builds the lazily made corpora and tables, which keeps the table
// building out of the timed loops. RatioReporter collects the rates by benchmark name and pairs
// them through the name's last part.
constexpr size_t kCorpusSize = 1 << 20;
// The generators end a line once it exceeds this many bytes; lines_of cuts as soon as a piece
// reaches it, so its pieces have 60 or 61 bytes, the last one possibly fewer.
constexpr size_t kLineSize = 60;

// A small deterministic generator (64-bit LCG), so every run sees the same texts.
class Random {
 public:
  // Returns a value from 0 to bound - 1; bound must not be 0. The state wraps modulo 2^64, and the
  // result is taken from the top 31 bits because the low bits of such a generator repeat with
  // short periods.
  unsigned next(unsigned bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % bound);
  }

 private:
  // The fixed seed makes two generators produce the same sequence. Each corpus function starts its
  // own, so calling japanese_corpus() twice gives the same text.
  uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

const char* const kWords[] = {"the", "data", "file", "record", "value", "order", "system",
                              "of", "and", "to", "process", "customer", "2024", "12",
                              "status", "in", "is", "update", "line", "total"};

// Adds one word and a space. The bound follows the array's size, so words can be added to the
// list, though that changes the generated text.
void add_ascii_word(Random& r, std::string& s) {
  s += kWords[r.next(sizeof kWords / sizeof kWords[0])];
  s += ' ';
}

// Double-byte kana and kanji: hiragana 0x829F-0x82F1, katakana 0x8340-0x8396,
// level-1 kanji with lead bytes 0x89-0x97, and the ideographic comma and period.
void add_double_byte(Random& r, std::string& s) {
  // Both bytes are drawn with the comma operator, which fixes the order of the draws; swapping
  // them would change the text.
  unsigned lead, trail;
  // Of ten draws three give hiragana, one katakana, one punctuation and five kanji.
  switch (r.next(10)) {
    case 0: case 1: case 2:
      lead = 0x82, trail = 0x9F + r.next(0xF1 - 0x9F + 1);
      break;
    case 3:
      lead = 0x83, trail = 0x40 + r.next(0x96 - 0x40 + 1);
      // 0x7F is not a valid trail byte, so it is moved to 0x80.
      if (trail == 0x7F) trail = 0x80;
      break;
    case 4:
      lead = 0x81, trail = 0x41 + r.next(2);
      break;
    default:
      // A lead byte has 188 valid trail bytes: 0x40-0x7E (63) and 0x80-0xFC (125). The draw gives
      // 0x40-0xFB without a gap, and the next step shifts the upper part past 0x7F: draw 62 stays
      // 0x7E, draw 63 becomes 0x80, draw 187 becomes 0xFC.
      lead = 0x89 + r.next(0x97 - 0x89 + 1), trail = 0x40 + r.next(188);
      if (trail >= 0x7F) ++trail;
      break;
  }
  s += static_cast<char>(lead);
  s += static_cast<char>(trail);
}

// One byte in Shift-JIS, one UTF-16 unit, but three bytes in UTF-8, which is what sets the UTF-8
// buffer size in make_corpus.
void add_half_width_katakana(Random& r, std::string& s) { s += static_cast<char>(0xA6 + r.next(0xDF - 0xA6 + 1)); }

void add_line_end(std::string& s) { s += "\r\n"; }

// Appends whole words until the size is reached, so the text ends slightly above kCorpusSize.
// `line` holds the offset just after the last CR LF, and the length is tested only between words.
std::string ascii_corpus() {
  Random r;
  std::string s;
  size_t line = 0;
  while (s.size() < kCorpusSize) {
    add_ascii_word(r, s);
    if (s.size() - line > kLineSize) add_line_end(s), line = s.size();
  }
  return s;
}

// About 70% of the characters double-byte, 10% half-width katakana, 20% ASCII, in
// runs of a few characters as in prose.
std::string japanese_corpus() {
  Random r;
  std::string s;
  size_t line = 0;
  while (s.size() < kCorpusSize) {
    // The kind is drawn once per run of 1 to 6 characters: 0-6 double-byte, 7 half-width katakana,
    // 8-9 ASCII. The shares therefore hold for runs, and through them for characters on average.
    const unsigned kind = r.next(10);
    const unsigned run = 1 + r.next(6);
    for (unsigned k = 0; k < run; ++k) {
      if (kind < 7) {
        add_double_byte(r, s);
      } else if (kind < 8) {
        add_half_width_katakana(r, s);
      } else {
        // The fifth character of an ASCII run is a space; runs of four or fewer have none.
        s += static_cast<char>((k % 5 == 4) ? ' ' : 'a' + r.next(26));
      }
    }
    // Tested after a whole run, so a line end never falls between the two bytes of a character.
    if (s.size() - line > kLineSize) add_line_end(s), line = s.size();
  }
  return s;
}

// CSV-like records: half the characters ASCII (codes, numbers, commas), half
// double-byte (names, addresses).
std::string csv_corpus() {
  // Each record has six fields of 3 to 8 characters: fields 0, 2 and 4 are digits, fields 1, 3 and
  // 5 double-byte. The line end comes after the sixth field whatever the record's length, so
  // kLineSize plays no part here.
  Random r;
  std::string s;
  while (s.size() < kCorpusSize) {
    for (int field = 0; field < 6; ++field) {
      if (field) s += ',';
      const unsigned run = 3 + r.next(6);
      for (unsigned k = 0; k < run; ++k) {
        if (field % 2) {
          add_double_byte(r, s);
        } else {
          s += static_cast<char>('0' + r.next(10));
        }
      }
    }
    add_line_end(s);
  }
  return s;
}

// Cuts a text into lines of about kLineSize bytes, never inside a character.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size();) {
    // At the last byte the test can still look one byte further, because c_str() ends with a zero.
    const size_t n = QZ_IsSJisMultiByteChar(text.c_str() + i) ? 2 : 1;
    line.append(text, i, n);
    i += n;
    if (line.size() >= kLineSize) lines.push_back(line), line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A Shift-JIS byte gives at most one unit, so the byte count plus one for the terminator is enough
// room. The result counts the terminator, hence n - 1; a result of 0 gives an empty string.
std::basic_string<WCHAR> to_utf16(const std::string& text) {
  std::vector<WCHAR> buffer(text.size() + 1);
  const int n = QZ_SJIS2UNICODE(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
  return std::basic_string<WCHAR>(buffer.data(), n > 0 ? n - 1 : 0);
}

// One workload: narrow texts and their UTF-16 forms, and the result sizes.
struct Corpus {
  std::vector<std::string> narrow;
  std::vector<std::basic_string<WCHAR>> wide;
  std::vector<std::string> utf8;
  size_t narrow_bytes = 0, wide_units = 0, utf8_bytes = 0;
};

Corpus make_corpus(std::vector<std::string> texts) {
  Corpus c;
  c.narrow = std::move(texts);
  for (const auto& t : c.narrow) {
    c.wide.push_back(to_utf16(t));
    // Three UTF-8 bytes per input byte is the worst case, reached by half-width katakana; a
    // double-byte character needs three for its two. The string is cut to the written length
    // afterwards.
    std::string utf8(3 * t.size(), '\0');
    utf8.resize(qz::convert_sjis_to_utf8(t.data(), t.size(), &utf8[0], utf8.size(), qz::OnProblem::kReplace).written);
    c.utf8.push_back(utf8);
    c.narrow_bytes += t.size();
    c.wide_units += c.wide.back().size();
    c.utf8_bytes += utf8.size();
  }
  return c;
}

// Built on the first call and kept until the program ends. The names must match those main
// registers, since the benchmarks look them up with at(), which throws on an unknown name.
std::map<std::string, Corpus>& corpora() {
  static std::map<std::string, Corpus> all = [] {
    std::map<std::string, Corpus> m;
    m["ascii"] = make_corpus({ascii_corpus()});
    m["japanese"] = make_corpus({japanese_corpus()});
    m["csv"] = make_corpus({csv_corpus()});
    // The same text as "japanese", cut into short pieces, so the difference between the two shows
    // the cost per call.
    m["japanese_lines"] = make_corpus(lines_of(japanese_corpus()));
    return m;
  }();
  return all;
}

// ---- the converters under test; each returns units / bytes written or 0 ----

struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
    if (cd == reinterpret_cast<iconv_t>(-1)) std::perror("iconv_open"), std::abort();
  }
  ~Iconv() { iconv_close(cd); }
  // Sizes are in bytes for both encodings. The result is the number of bytes written, or 0 when
  // iconv reports an error such as an invalid sequence or a full output buffer.
  size_t run(const void* in, size_t in_size, void* out, size_t out_size) {
    char* src = const_cast<char*>(static_cast<const char*>(in));
    char* dst = static_cast<char*>(out);
    size_t src_left = in_size, dst_left = out_size;
    // Puts the descriptor back into its initial state; it is reused for many texts, and an earlier
    // call may have stopped partway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return 0;
    return out_size - dst_left;
  }
};

// Holds one open converter for a benchmark's whole run, so opening it is not part of the timing. A
// failure to open ends the program.
struct Icu {
  UConverter* cnv;
  Icu() {
    UErrorCode status = U_ZERO_ERROR;
    cnv = ucnv_open("ibm-943_P15A-2003", &status);
    if (U_FAILURE(status)) std::fprintf(stderr, "ucnv_open: %s\n", u_errorName(status)), std::abort();
  }
  ~Icu() { ucnv_close(cnv); }
};

// The floor: what one writes in an afternoon. Tables built from the library's
// exports (which follow the Windows mapping), one lookup per character,
// length-based, no zero fill.
class PlainTables {
 public:
  // Fills the tables by asking the library about each case. Decoding looks up a byte together with
  // its successor: "AB" reads entry 0x4142 and finds the unit for 0x41 with step 1, while 0x82
  // 0x9F reads entry 0x829F and finds the hiragana with step 2.
  PlainTables() : unit_(1 << 16), step_(1 << 16), form_(1 << 16) {
    for (unsigned b = 0; b < 256; ++b) {
      // 0x40 is a valid trail byte, so the answer depends on the first byte alone. Byte 0 is left
      // out because it would end the string.
      const char with_trail[3] = {static_cast<char>(b), 0x40, 0};
      const bool lead = b != 0 && QZ_IsSJisMultiByteChar(with_trail);
      const char one[2] = {static_cast<char>(b), 0};
      WCHAR unit[2] = {};
      if (b) QZ_SJIS2UNICODE(one, unit, 2);
      for (unsigned t = 0; t < 256; ++t) {
        // Index: the byte and the one after it (0 at the end of the text).
        const unsigned index = b << 8 | t;
        unit_[index] = unit[0];
        step_[index] = 1;
        // With a zero as second byte there is no pair, so even a lead byte keeps the single-byte
        // entry. The decoder uses that entry for a lone last byte.
        if (lead && t != 0) {
          const char two[3] = {static_cast<char>(b), static_cast<char>(t), 0};
          WCHAR pair[2];
          QZ_SJIS2UNICODE(two, pair, 2);
          unit_[index] = pair[0];
          step_[index] = 2;
        }
      }
    }
    // Unit 0 is skipped as it would be an empty string; its entry stays 0 and encodes as one zero
    // byte.
    for (unsigned u = 1; u < 0x10000; ++u) {
      const WCHAR unit[2] = {static_cast<WCHAR>(u), 0};
      unsigned char form[3] = {};
      const int n = QZ_UNICODE2SJIS(unit, reinterpret_cast<char*>(form), 3);
      // n counts the terminator, so 3 means a two-byte character. The first byte goes into the low
      // half: U+3042 is 0x82 0xA0 and is stored as 0xA082, which lets the encoder write the low
      // byte first.
      form_[u] = static_cast<uint16_t>(n == 3 ? form[0] | form[1] << 8 : form[0]);
    }
  }

  // Decodes `length` bytes into out (room for `length` units); returns units.
  size_t decode(const char* text, size_t length, WCHAR* out) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0, o = 0;
    // Written as i + 1 < length rather than i < length - 1, which would wrap for an empty text. It
    // also guarantees that p[i + 1] exists.
    while (i + 1 < length) {
      if (length - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The mask collects the top bit of each byte, so 0 means 16 bytes below 0x80. As i stands
        // on a character boundary and none of them is a lead byte, they are 16 whole characters.
        if (_mm_movemask_epi8(bytes) == 0) {
          // Interleaving with zeros widens each byte to a unit: 0x41 becomes 0x0041. There is room
          // for 16 units because o never exceeds i.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
          i += 16, o += 16;
          continue;
        }
      }
      // A branch on the character's size: predicted, it keeps the next
      // character's address off the table lookup.
      const unsigned index = p[i] << 8 | p[i + 1];
      out[o++] = unit_[index];
      if (step_[index] == 2) {
        i += 2;
      } else {
        i += 1;
      }
    }
    // Reached with i < length only if the last byte was not taken as a trail byte. The low half of
    // the index is 0, the entry for a byte at the end of the text.
    if (i < length) out[o++] = unit_[p[i] << 8];
    return o;
  }

  // Encodes `length` units into out (room for 2 * length bytes); returns bytes.
  size_t encode(const WCHAR* text, size_t length, char* out) const {
    size_t i = 0, o = 0;
    while (i < length) {
      if (length - i >= 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        // Both halves are combined first, so one comparison covers 16 units. A lane becomes 0 only
        // if both its units are below 0x80: 0x0041 with 0x3042 gives 0x3043, masked to 0x3000, and
        // the block is left to the table.
        const __m128i above = _mm_and_si128(_mm_or_si128(lo, hi), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF) {
          // Packing saturates to 0-255, which changes nothing here as the units are below 0x80.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(lo, hi));
          i += 16, o += 16;
          continue;
        }
      }
      const unsigned form = form_[static_cast<uint16_t>(text[i++])];
      // Both bytes are stored without a branch, and only o depends on the size. This is why the
      // output needs two bytes per unit even for ASCII: the last character may write one byte
      // beyond the returned length.
      out[o] = static_cast<char>(form);
      out[o + 1] = static_cast<char>(form >> 8);  // overwritten next unless the form has two bytes
      o += form > 0xFF ? 2 : 1;
    }
    return o;
  }

 private:
  std::vector<uint16_t> unit_;
  std::vector<unsigned char> step_;
  std::vector<uint16_t> form_;
};

// Built on first use. floor_agrees() makes that call before the measurements; otherwise the first
// floor benchmark would time the building of the tables.
const PlainTables& plain_tables() {
  static const PlainTables tables;
  return tables;
}

// main turns 0 to 4 into these values and uses the same number as index into kEngineNames, so both
// lists must keep the same order.
enum class Engine { kQzutil, kIconv, kIcu, kFloor, kMemcpy };  // kMemcpy: a copy of the input bytes

// Times Shift-JIS to UTF-16. One iteration converts all texts of the corpus; the buffer and both
// converters are set up before the loop, whichever engine runs.
void decode(benchmark::State& state, const std::string& corpus_name, Engine engine) {
  const Corpus& c = corpora().at(corpus_name);
  size_t longest = 0;
  for (const auto& w : c.wide) longest = std::max(longest, w.size());
  std::vector<WCHAR> buffer(longest + 16);
  // Naming the byte order keeps iconv from writing a byte order mark, which would add a unit to
  // the output and exceed the expected size.
  Iconv iconv_cd("UTF-16LE", "CP932");
  Icu icu;
  for (auto _ : state) {
    for (size_t k = 0; k < c.narrow.size(); ++k) {
      const std::string& text = c.narrow[k];
      // Exactly the expected units plus the terminator, so the library has hardly anything to
      // zero-fill after the text.
      const int capacity = static_cast<int>(c.wide[k].size() + 1);
      size_t n = 0;
      switch (engine) {
        case Engine::kQzutil:
          n = static_cast<size_t>(QZ_SJIS2UNICODE(text.c_str(), buffer.data(), capacity));
          break;
        case Engine::kFloor:
          n = plain_tables().decode(text.data(), text.size(), buffer.data());
          break;
        case Engine::kMemcpy:  // the buffer has room for 2 bytes per input byte
          std::memcpy(buffer.data(), text.data(), text.size());
          n = text.size();
          break;
        case Engine::kIconv:
          n = iconv_cd.run(text.data(), text.size(), buffer.data(), capacity * sizeof(WCHAR));
          break;
        case Engine::kIcu: {
          UErrorCode status = U_ZERO_ERROR;
          n = static_cast<size_t>(ucnv_toUChars(icu.cnv, reinterpret_cast<UChar*>(buffer.data()),
                                                capacity, text.data(),
                                                static_cast<int32_t>(text.size()), &status));
          if (U_FAILURE(status)) n = 0;
          break;
        }
      }
      // The corpus texts are not empty, so 0 can only be a failed conversion. Stopping here keeps
      // a converter that gives up early from showing a high rate.
      if (n == 0) {
        state.SkipWithError("conversion failed");
        return;
      }
      // Together with ClobberMemory below, this makes the compiler treat the output as used, so
      // the conversions cannot be optimized away.
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.narrow_bytes));
}

// The reverse of decode(): the wide texts are the input, and the narrow ones give the capacity.
void encode(benchmark::State& state, const std::string& corpus_name, Engine engine) {
  const Corpus& c = corpora().at(corpus_name);
  size_t longest = 0;
  for (const auto& t : c.narrow) longest = std::max(longest, t.size());
  // The copy needs two bytes per unit, which for ASCII is twice the narrow text. The table encoder
  // needs the same room.
  for (const auto& w : c.wide) longest = std::max(longest, w.size() * sizeof(WCHAR));  // room for the copy
  std::vector<char> buffer(longest + 16);
  Iconv iconv_cd("CP932", "UTF-16LE");
  Icu icu;
  for (auto _ : state) {
    for (size_t k = 0; k < c.wide.size(); ++k) {
      const std::basic_string<WCHAR>& text = c.wide[k];
      const int capacity = static_cast<int>(c.narrow[k].size() + 1);
      size_t n = 0;
      switch (engine) {
        case Engine::kQzutil:
          n = static_cast<size_t>(QZ_UNICODE2SJIS(text.c_str(), buffer.data(), capacity));
          break;
        case Engine::kFloor:
          n = plain_tables().encode(text.data(), text.size(), buffer.data());
          break;
        case Engine::kMemcpy:
          std::memcpy(buffer.data(), text.data(), text.size() * sizeof(WCHAR));
          n = text.size();
          break;
        case Engine::kIconv:
          n = iconv_cd.run(text.data(), text.size() * sizeof(WCHAR), buffer.data(), capacity);
          break;
        case Engine::kIcu: {
          UErrorCode status = U_ZERO_ERROR;
          n = static_cast<size_t>(ucnv_fromUChars(icu.cnv, buffer.data(), capacity,
                                                  reinterpret_cast<const UChar*>(text.data()),
                                                  static_cast<int32_t>(text.size()), &status));
          if (U_FAILURE(status)) n = 0;
          break;
        }
      }
      if (n == 0) {
        state.SkipWithError("conversion failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
  // Counts UTF-16 bytes, so an ASCII character counts as two here and as one in decode(). The
  // rates of the two directions are not directly comparable; those of the engines within one are.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.wide_units * sizeof(WCHAR)));
}

// Shift-JIS <-> UTF-8 whole buffers: the library's internal length-based
// conversions (what the qzutil command uses) beside iconv.
void decode_utf8(benchmark::State& state, const std::string& corpus_name, Engine engine) {
  const Corpus& c = corpora().at(corpus_name);
  size_t longest = 0;
  for (const auto& t : c.utf8) longest = std::max(longest, t.size());
  std::vector<char> buffer(longest + 16);
  Iconv iconv_cd("UTF-8", "CP932");
  for (auto _ : state) {
    for (size_t k = 0; k < c.narrow.size(); ++k) {
      const std::string& text = c.narrow[k];
      const size_t n = engine == Engine::kQzutil
                           ? qz::convert_sjis_to_utf8(text.data(), text.size(), buffer.data(), buffer.size(),
                                                      qz::OnProblem::kReplace).written
                           : iconv_cd.run(text.data(), text.size(), buffer.data(), buffer.size());
      // The expected size is the one the library gave in make_corpus. A failed iconv run returns 0
      // and is caught here too.
      if (n != c.utf8[k].size()) {
        state.SkipWithError("conversion failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.narrow_bytes));
}

// The UTF-8 input was made from the narrow texts, so the way back must give their size again.
void encode_utf8(benchmark::State& state, const std::string& corpus_name, Engine engine) {
  const Corpus& c = corpora().at(corpus_name);
  size_t longest = 0;
  for (const auto& t : c.narrow) longest = std::max(longest, t.size());
  std::vector<char> buffer(longest + 16);
  Iconv iconv_cd("CP932", "UTF-8");
  for (auto _ : state) {
    for (size_t k = 0; k < c.utf8.size(); ++k) {
      const std::string& text = c.utf8[k];
      const size_t n = engine == Engine::kQzutil
                           ? qz::convert_utf8_to_sjis(text.data(), text.size(), buffer.data(), buffer.size(),
                                                      qz::OnProblem::kReplace).written
                           : iconv_cd.run(text.data(), text.size(), buffer.data(), buffer.size());
      if (n != c.narrow[k].size()) {
        state.SkipWithError("conversion failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.utf8_bytes));
}

// The floor converter must give the library's results, or its figures mean nothing.
bool floor_agrees() {
  for (const auto& [name, c] : corpora()) {
    for (size_t k = 0; k < c.narrow.size(); ++k) {
      std::vector<WCHAR> wide(c.narrow[k].size() + 16);
      wide.resize(plain_tables().decode(c.narrow[k].data(), c.narrow[k].size(), wide.data()));
      // Two bytes per unit, as encode() requires; the vector is then cut to the returned length.
      std::vector<char> narrow(2 * c.wide[k].size() + 16);
      narrow.resize(plain_tables().encode(c.wide[k].data(), c.wide[k].size(), narrow.data()));
      if (std::basic_string<WCHAR>(wide.begin(), wide.end()) != c.wide[k] ||
          std::string(narrow.begin(), narrow.end()) != c.narrow[k]) {
        std::fprintf(stderr, "the plain table converter disagrees with the library on %s\n", name.c_str());
        return false;
      }
    }
  }
  return true;
}

const char* const kEngineNames[] = {"qzutil", "iconv", "icu", "floor", "memcpy"};

// Console output as usual, then the library's ratios to iconv and ICU per workload.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      // The first plain run of a name is kept and a median replaces it, so repeated runs end up
      // with the median and single runs with their only value. Stored in units of 10^6 bytes per
      // second.
      if (median || !rates_.count(name)) rates_[name] = it->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %10s %10s %10s %10s %10s %8s %8s %8s\n", "workload (MB/s of input)", "qzutil", "iconv",
                "icu", "floor", "memcpy", "x iconv", "x icu", "x floor");
    // Only names ending in "/qzutil" start a row; the rest, such as "decode/ascii", leads to the
    // other engines' entries.
    for (const auto& [name, rate] : rates_) {
      const std::string suffix = "/qzutil";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix)) continue;
      const std::string base = name.substr(0, name.size() - suffix.size());
      // count() comes first because operator[] would insert a missing name into the map being
      // walked. A missing engine prints as 0, as ICU does for the UTF-8 workloads. With 1200
      // against 300 the ratio column shows 4.00.
      const double iconv_rate = rates_.count(base + "/iconv") ? rates_[base + "/iconv"] : 0;
      const double icu_rate = rates_.count(base + "/icu") ? rates_[base + "/icu"] : 0;
      const double floor_rate = rates_.count(base + "/floor") ? rates_[base + "/floor"] : 0;
      const double copy_rate = rates_.count(base + "/memcpy") ? rates_[base + "/memcpy"] : 0;
      std::printf("%-26s %10.0f %10.0f %10.0f %10.0f %10.0f %8.2f %8.2f %8.2f\n", base.c_str(), rate, iconv_rate,
                  icu_rate, floor_rate, copy_rate, iconv_rate ? rate / iconv_rate : 0, icu_rate ? rate / icu_rate : 0,
                  floor_rate ? rate / floor_rate : 0);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* corpus : {"ascii", "japanese", "csv", "japanese_lines"}) {
    for (int e = 0; e < 5; ++e) {
      const Engine engine = static_cast<Engine>(e);
      // The engine name must come last, since RatioReporter splits the name there.
      const std::string suffix = std::string(corpus) + "/" + kEngineNames[e];
      benchmark::RegisterBenchmark(("decode/" + suffix).c_str(), decode, std::string(corpus), engine);
      benchmark::RegisterBenchmark(("encode/" + suffix).c_str(), encode, std::string(corpus), engine);
      if (engine == Engine::kQzutil || engine == Engine::kIconv) {
        benchmark::RegisterBenchmark(("decode_utf8/" + suffix).c_str(), decode_utf8, std::string(corpus), engine);
        benchmark::RegisterBenchmark(("encode_utf8/" + suffix).c_str(), encode_utf8, std::string(corpus), engine);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Placed after the arguments are checked, so a mistyped option ends the program before the
  // corpora are built.
  if (!floor_agrees()) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
