// Streaming conversion between Shift-JIS (code page 932, through the library),
// UTF-8 and UTF-16 little-endian (the command's own code), in bounded memory.
// Input is read in chunks that are cut only between characters: never between
// the two bytes of a Shift-JIS double-byte character, inside a UTF-8 sequence
// or between the units of a UTF-16 surrogate pair.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace cli {

enum class Encoding { sjis, utf8, utf16 };

// "sjis" (also "shift-jis", "cp932"), "utf8" ("utf-8"), "utf16" ("utf-16",
// "utf-16le"); false for anything else.
bool encoding_from_name(const std::string& name, Encoding* encoding);
const char* encoding_name(Encoding encoding);

// Called after each chunk with the number of input bytes read so far.
using Progress = std::function<void(uint64_t bytes_read)>;

struct ConvertOptions {
  Encoding from = Encoding::utf8;
  Encoding to = Encoding::utf8;
  bool bom = false;  // start UTF-8 or UTF-16 output with a byte-order mark
};

// Converts all of `in` to `out`. A byte-order mark at the start of UTF-8 or
// UTF-16 input is dropped. Malformed input is replaced, as the conversions of
// the library do: a UTF-8 or UTF-16 error by U+FFFD (by '?' in Shift-JIS).
// False with *error set when reading or writing fails or the input is UTF-16
// big-endian.
bool convert_stream(FILE* in, FILE* out, const ConvertOptions& options, const Progress& progress,
                    std::string* error);

// The first place where the input does not decode as a defined character.
struct CheckResult {
  bool valid = true;
  uint64_t offset = 0;  // byte offset of the first bad character (when !valid)
  std::string reason;   // what is wrong there
  uint64_t bytes = 0;   // bytes read
};

// Reads all of `in` (or up to the first problem) and fills *result. False with
// *error set when reading fails.
bool check_stream(FILE* in, Encoding from, const Progress& progress, CheckResult* result,
                  std::string* error);

}  // namespace cli
