// The state of a Linux text stream, shared by its three parts: the FILE glue
// (text_stream_file.cpp), the byte translation between the stream's units and
// the file's bytes (text_stream_bytes.cpp) and the line reader
// (text_stream_lines.cpp).
//
// The stream is a glibc FILE made with fopencookie. A stream that reads is
// unbuffered on glibc's side, so that glibc never holds translated text whose
// length in the file it would have to guess: the cookie keeps the file's raw
// bytes in its block, glibc reads them through the cookie unit by unit, and the
// line reader takes them from the block directly. A stream that only writes
// gives glibc the cookie's block as its buffer of untranslated text, whose
// length __fpending tells. glibc keeps its own end-of-file and error
// indicators: the line reader has them set by a read through glibc that the
// cookie answers with 0 or -1.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file_system.h"
#include "platform/text_file_start.h"
#include "platform/text_stream.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the Unicode stream hands out WCHAR units as their memory bytes");

namespace qz::os {

constexpr unsigned kCr = 0x0D;
constexpr unsigned kLf = 0x0A;
constexpr unsigned kCtrlZ = 0x1A;
constexpr size_t kRawSize = 64 * 1024;

// What the cookie's read answers glibc: the text, or at once the end or a failure.
enum class Answer { kText, kEnd, kFailure };

struct TextStream {
  FileHandle file = nullptr;
  FILE* stream = nullptr;
  StreamEncoding encoding = StreamEncoding::kNarrow;
  bool unicode = false;    // opened for UTF-16 units
  bool readable = false;   // glibc unbuffered, reads through the block
  bool append = false;
  uint64_t size_at_open = 0;  // appending: the file's length before the open wrote to it
  bool at_ctrl_z = false;  // a Ctrl-Z ended the text; cleared by a seek
  bool raw_eof = false;    // the last fill found the end of the file
  Answer answer = Answer::kText;
  bool handed_out = false;  // the caller has the FILE and may push units back
  bool glibc_read = false;  // set by each read glibc makes through the cookie
  size_t pushed_back = 0;   // units of the last line read that glibc held
  // Bytes read from the file and not yet consumed. A stream that only writes
  // never reads: glibc's buffer of untranslated text lives here then.
  unsigned char raw[kRawSize];
  size_t raw_pos = 0;
  size_t raw_end = 0;
  // A unit decoded but not yet handed out: the low surrogate of a UTF-8 pair.
  unsigned pending_unit = 0;
  // Where the last line read began in the block, so that a unit read alone can
  // be given back: the block position (moved along by fill) and the pending
  // unit then.
  size_t mark_pos = 0;
  unsigned mark_pending = 0;
  bool mark_valid = false;
  // The FILE's byte view of a Unicode stream: a unit's second byte still to go.
  int pending_byte = -1;
  // Unicode writes through the FILE: a unit's first byte, and a high surrogate
  // waiting for its low one (UTF-8 files).
  int odd_byte = -1;
  unsigned high_surrogate = 0;
};

enum class Next { kUnit, kEnd, kError };

// ---- Byte translation (text_stream_bytes.cpp) ------------------------------

// Makes at least `want` raw bytes available unless the file ends first; false
// on a read error.
bool fill(TextStream* c, size_t want) noexcept;

// The first of `count` bytes (UTF-16 units) that may need translating: LF, CR
// or Ctrl-Z; `count` when there is none.
size_t find_special(const unsigned char* p, size_t count) noexcept;
size_t find_special_unit(const unsigned char* p, size_t count) noexcept;

// The next unit of text of any encoding, with CR LF taken as LF and Ctrl-Z as
// the end.
Next next_unit(TextStream* c, unsigned* unit) noexcept;

// Translates `size` bytes of the stream's units (bytes, or UTF-16LE units) and
// writes them to the file; false when the file refused them.
bool write_units(TextStream* c, const unsigned char* units, size_t size) noexcept;

// Writes what a pending high surrogate leaves at the close of a UTF-8 stream.
bool finish_writing(TextStream* c) noexcept;

// How many more bytes than it has the untranslated text `held` will take in
// the file.
int64_t growth_in_file(const TextStream* c, const unsigned char* held, size_t size) noexcept;

// Forgets what was read ahead and decoded, after a seek.
void forget_read_ahead(TextStream* c) noexcept;

// ---- Lines (text_stream_lines.cpp) ------------------------------------------

// The line read of a readable stream; see read_line in text_stream.h.
template <class C>
C* read_line_from_block(TextStream* c, C* buffer, int capacity, size_t* length) noexcept;

// ---- The FILE side (text_stream_file.cpp) ----------------------------------

// Has glibc set the FILE's end-of-file or error indicator, by one read that
// the cookie answers with `answer`.
void set_indicator(TextStream* c, Answer answer) noexcept;

}  // namespace qz::os
