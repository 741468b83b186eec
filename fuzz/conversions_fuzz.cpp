// Fuzz target for the character model and the code page 932 conversions: the
// double-byte test, both conversions of terminated texts into zero-filled
// buffers, and the counted conversions every narrow-through-UTF-16 function uses.
#include "frame/cp932.h"
#include "fuzz_support.h"

namespace {

using namespace qzfuzz;

// The byte and the next one, in a block of exactly two bytes.
void double_byte_test(FuzzedDataProvider& in) {
  Block<char> pair(2);
  pair.get()[0] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
  pair.get()[1] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
  const unsigned char lead = static_cast<unsigned char>(pair.get()[0]);
  const unsigned char trail = static_cast<unsigned char>(pair.get()[1]);
  const int result = QZ_IsSJisMultiByteChar(pair.get());
  const bool expected = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
                        ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
  QZ_FUZZ_CHECK(result == (expected ? 1 : 0));
}

// Every position of a text up to its last byte (the byte after it, at worst the
// terminator, is readable).
void double_byte_walk(FuzzedDataProvider& in) {
  const Text<char> text(narrow_text(in));
  for (size_t i = 0; i < text.length(); ++i) {
    const int result = QZ_IsSJisMultiByteChar(text.get() + i);
    QZ_FUZZ_CHECK(result == 0 || result == 1);
    QZ_FUZZ_CHECK((result == 1) == qz::is_double_byte(text.get() + i));
  }
}

void to_utf16(FuzzedDataProvider& in) {
  const Text<char> text(narrow_text(in));
  const size_t units = qz::sjis_decoded_length(text.get(), text.length());
  QZ_FUZZ_CHECK(units <= text.length());
  const int cap = capacity(in, units + 1);
  Block<WCHAR> buffer(cap);
  const int result = QZ_SJIS2UNICODE(text.get(), buffer.get(), cap);
  if (text.length() == 0) {
    QZ_FUZZ_CHECK(result == -1);
    QZ_FUZZ_CHECK(buffer.all_zero());
    return;
  }
  if (units + 1 > static_cast<size_t>(cap)) {
    QZ_FUZZ_CHECK(result == 0);
    QZ_FUZZ_CHECK(buffer.all_zero());
    return;
  }
  QZ_FUZZ_CHECK(result == static_cast<int>(units + 1));
  QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == units);
  for (int i = result; i < cap; ++i) QZ_FUZZ_CHECK(buffer.get()[i] == 0);
}

void to_sjis(FuzzedDataProvider& in) {
  const Text<WCHAR> text(wide_text(in));
  const size_t bytes = qz::sjis_encoded_length(text.get(), text.length());
  QZ_FUZZ_CHECK(bytes >= text.length() && bytes <= 2 * text.length());
  const int cap = capacity(in, bytes + 1);
  Block<char> buffer(cap);
  const int result = QZ_UNICODE2SJIS(text.get(), buffer.get(), cap);
  if (text.length() == 0) {
    QZ_FUZZ_CHECK(result == -1);
    QZ_FUZZ_CHECK(buffer.all_zero());
    return;
  }
  if (bytes + 1 > static_cast<size_t>(cap)) {
    QZ_FUZZ_CHECK(result == 0);
    QZ_FUZZ_CHECK(buffer.all_zero());
    return;
  }
  QZ_FUZZ_CHECK(result == static_cast<int>(bytes + 1));
  QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == bytes);
  for (int i = result; i < cap; ++i) QZ_FUZZ_CHECK(buffer.get()[i] == 0);
}

// The terminated conversions behind the exports, on buffers that were not
// zero-filled first: after a success nothing past the terminator is written;
// after a failure every unit they wrote is zero again.
void terminated_forms(FuzzedDataProvider& in) {
  const bool narrow = in.ConsumeBool();
  if (narrow) {
    const Text<char> text(narrow_text(in));
    const size_t units = qz::sjis_decoded_length(text.get(), text.length());
    const int cap = capacity(in, units + 1, -1);
    Block<WCHAR> buffer(cap);
    const int result = qz::sjis_to_utf16(text.get(), buffer.get(), cap);
    QZ_FUZZ_CHECK(result == (units + 1 <= static_cast<size_t>(cap < 0 ? 0 : cap) ? static_cast<int>(units + 1) : 0));
    for (int i = result; i < cap; ++i) QZ_FUZZ_CHECK(buffer.get()[i] == 0x5A || (result == 0 && buffer.get()[i] == 0));
  } else {
    const Text<WCHAR> text(wide_text(in));
    const size_t bytes = qz::sjis_encoded_length(text.get(), text.length());
    const int cap = capacity(in, bytes + 1, -1);
    Block<char> buffer(cap);
    const int result = qz::utf16_to_sjis(text.get(), buffer.get(), cap);
    QZ_FUZZ_CHECK(result == (bytes + 1 <= static_cast<size_t>(cap < 0 ? 0 : cap) ? static_cast<int>(bytes + 1) : 0));
    for (int i = result; i < cap; ++i) QZ_FUZZ_CHECK(buffer.get()[i] == 0x5A || (result == 0 && buffer.get()[i] == 0));
  }
}

// The counted forms on blocks of exactly `length` bytes or units, without a
// terminator: nothing may be read past the count, nor written past the room
// they ask for (`length` units to decode into, 2 * `length` bytes to encode
// into), and the lengths they report match what they write.
void counted(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) {
    const std::string source = in.ConsumeRandomLengthString(300);  // NUL bytes included
    Block<char> text(static_cast<long long>(source.size()));
    std::memcpy(text.get(), source.data(), source.size());
    const size_t units = qz::sjis_decoded_length(text.get(), source.size());
    QZ_FUZZ_CHECK(units <= source.size());
    Block<WCHAR> out(static_cast<long long>(source.size()));
    QZ_FUZZ_CHECK(qz::sjis_decode(text.get(), source.size(), out.get()) == units);
    // Encoding the decoded units again stays within the room promised for them.
    const size_t bytes = qz::sjis_encoded_length(out.get(), units);
    Block<char> again(2 * static_cast<long long>(units));
    QZ_FUZZ_CHECK(qz::sjis_encode(out.get(), units, again.get()) == bytes);
  } else {
    const Wide source = wide_text(in);
    Block<WCHAR> text(static_cast<long long>(source.size()));
    std::memcpy(text.get(), source.data(), source.size() * sizeof(WCHAR));
    const size_t bytes = qz::sjis_encoded_length(text.get(), source.size());
    QZ_FUZZ_CHECK(bytes <= 2 * source.size());
    Block<char> out(2 * static_cast<long long>(source.size()));
    QZ_FUZZ_CHECK(qz::sjis_encode(text.get(), source.size(), out.get()) == bytes);
    const size_t units = qz::sjis_decoded_length(out.get(), bytes);
    Block<WCHAR> again(static_cast<long long>(bytes));
    QZ_FUZZ_CHECK(qz::sjis_decode(out.get(), bytes, again.get()) == units);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: double_byte_test(in); break;
    case 1: double_byte_walk(in); break;
    case 2: to_utf16(in); break;
    case 3: to_sjis(in); break;
    case 4: counted(in); break;
    default: terminated_forms(in); break;
  }
  return 0;
}
