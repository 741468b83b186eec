/*
 * Converts whole texts between UTF-8, UTF-16 and Shift-JIS. Each public function only names its
 * two encodings; one template sizes the output, has convert_span fill it in a single call and
 * trims it to what was written. Nothing is kept between calls, so a character must not be divided
 * over two of them.
 */
#include "unicode.h"

#include "convert.h"

namespace cli {

namespace {

// Converts a whole text with convert_span into a string of the output's unit.
template <class Text>
Text convert_text(Encoding from, Encoding to, const char* data, size_t size) {
  // The capacity is in bytes and is rounded up to whole units: 7 bytes make 4 UTF-16 units.
  Text out((output_capacity(from, to, size) + sizeof(typename Text::value_type) - 1) /
               sizeof(typename Text::value_type),
           typename Text::value_type(0));
  // An odd size is rounded up too, so 5 bytes get 3 units.
  std::basic_string<WCHAR> in((size + 1) / 2, WCHAR(0));  // WCHAR-aligned copy of the input
  std::char_traits<char>::copy(reinterpret_cast<char*>(&in[0]), data, size);
  const Span span = convert_span(from, to, reinterpret_cast<const char*>(in.data()), size,
                                 reinterpret_cast<char*>(&out[0]), out.size() * sizeof(typename Text::value_type),
                                 false, true);
  // The written count is in bytes as well, hence the division.
  out.resize(span.written / sizeof(typename Text::value_type));
  return out;
}

}  // namespace

wstring to_utf16(const std::string& utf8) {
  return convert_text<wstring>(Encoding::utf8, Encoding::utf16, utf8.data(), utf8.size());
}

std::string to_utf8(const WCHAR* text, size_t length) {
  return convert_text<std::string>(Encoding::utf16, Encoding::utf8, reinterpret_cast<const char*>(text),
                                   length * sizeof(WCHAR));
}

std::string to_sjis(const std::string& utf8) {
  return convert_text<std::string>(Encoding::utf8, Encoding::sjis, utf8.data(), utf8.size());
}

std::string sjis_to_utf8(const std::string& sjis) {
  return convert_text<std::string>(Encoding::sjis, Encoding::utf8, sjis.data(), sjis.size());
}

}  // namespace cli
