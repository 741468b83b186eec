// Fuzz target for the character model and the code page 932 conversions: the
// double-byte test, both conversions of terminated texts into zero-filled
// buffers, the counted conversions every narrow-through-UTF-16 function uses,
// and the length-based conversions that report what they replaced.
#include "frame/cp932.h"
#include "frame/cp932_kernels.h"
#include "fuzz_support.h"
#include "runtime/utf.h"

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

// ---- the length-based conversions that report what they replaced ----

using qz::Cp932Problem;
using qz::Cp932Result;
using qz::OnProblem;
namespace kernels = qz::cp932_kernels;

template <class In, class Out>
using Converter = Cp932Result (*)(const kernels::Kernels&, const In*, size_t, Out*, size_t, OnProblem,
                                  bool) noexcept;

template <class Out>
struct Run {
  Cp932Result result;
  std::basic_string<Out> out;  // what was written, result.written units
};

// One conversion of `input`, placed in a block of exactly its length, into a
// block of exactly `room` units: nothing may be read or written outside them.
template <class In, class Out>
Run<Out> run(Converter<In, Out> convert, const kernels::Kernels& path, const std::basic_string<In>& input,
             size_t room, OnProblem on_problem, bool at_end) {
  Block<In> in(static_cast<long long>(input.size()));
  if (!input.empty()) std::memcpy(in.get(), input.data(), input.size() * sizeof(In));
  Block<Out> out(static_cast<long long>(room));
  const Cp932Result r = convert(path, in.get(), input.size(), out.get(), room, on_problem, at_end);
  QZ_FUZZ_CHECK(r.read <= input.size());
  QZ_FUZZ_CHECK(r.written <= room);
  return {r, std::basic_string<Out>(out.get(), r.written)};
}

inline bool same_result(const Cp932Result& a, const Cp932Result& b) {
  return a.read == b.read && a.written == b.written && a.problem == b.problem &&
         (a.problem == Cp932Problem::kNone || a.problem_at == b.problem_at);
}

// One direction on one input: a whole conversion with ample room, then one with
// a drawn room, problem mode and at_end, on every path the processor has (all
// must agree with the portable one). The part converted, followed by the rest
// converted afresh, must give the whole result; a stop for room must be one
// where the next character really does not fit; the problem reported must be
// the first of the whole conversion. `pending` is the most input units that
// at_end false may leave for the next call. Returns the whole result.
template <class In, class Out>
std::basic_string<Out> check_length_based(FuzzedDataProvider& in, Converter<In, Out> convert,
                                          const std::basic_string<In>& input, size_t pending) {
  const size_t n = input.size();
  const size_t ample = 3 * n + 4;
  const kernels::Kernels& portable = kernels::kernels_for(kernels::Path::kPortable);
  const Run<Out> whole = run(convert, portable, input, ample, OnProblem::kReplace, true);
  QZ_FUZZ_CHECK(whole.result.read == n);
  QZ_FUZZ_CHECK(whole.result.problem != Cp932Problem::kNoRoom);

  const OnProblem mode = in.ConsumeBool() ? OnProblem::kReplace : OnProblem::kStop;
  const bool at_end = in.ConsumeBool();
  const size_t room = static_cast<size_t>(capacity(in, whole.out.size(), 0));
  const Run<Out> part = run(convert, portable, input, room, mode, at_end);
  for (const kernels::Path path : {kernels::Path::kSse2, kernels::Path::kAvx2}) {
    if (!kernels::path_supported(path)) continue;
    const kernels::Kernels& k = kernels::kernels_for(path);
    const Run<Out> other_whole = run(convert, k, input, ample, OnProblem::kReplace, true);
    QZ_FUZZ_CHECK(same_result(other_whole.result, whole.result) && other_whole.out == whole.out);
    const Run<Out> other = run(convert, k, input, room, mode, at_end);
    QZ_FUZZ_CHECK(same_result(other.result, part.result) && other.out == part.out);
  }

  const Cp932Result& r = part.result;
  const std::basic_string<In> rest = input.substr(r.read);
  const Run<Out> resumed = run(convert, portable, rest, ample, OnProblem::kReplace, true);
  QZ_FUZZ_CHECK(part.out + resumed.out == whole.out);

  if (r.problem != Cp932Problem::kNone) QZ_FUZZ_CHECK(r.problem_at <= r.read);
  const bool replacement = r.problem != Cp932Problem::kNone && r.problem != Cp932Problem::kNoRoom;
  if (replacement) {
    QZ_FUZZ_CHECK(r.problem == whole.result.problem && r.problem_at == whole.result.problem_at);
    if (mode == OnProblem::kStop) QZ_FUZZ_CHECK(r.problem_at == r.read);
  }
  if (r.problem == Cp932Problem::kNoRoom) QZ_FUZZ_CHECK(r.problem_at == r.read && r.read < n);
  const bool stopped_for_problem = mode == OnProblem::kStop && replacement;
  if (r.read < n && !stopped_for_problem) {
    // Either the room was full or, with at_end false, the last units wait.
    size_t next = 1;  // the room the next character needs
    while (next <= 4 && run(convert, portable, rest, next, OnProblem::kReplace, at_end).result.read == 0) ++next;
    const bool waits = !at_end && next > 4;
    QZ_FUZZ_CHECK(waits || r.written + next > room);
    if (waits) QZ_FUZZ_CHECK(n - r.read <= pending);
    if (!waits && mode == OnProblem::kReplace && !replacement) QZ_FUZZ_CHECK(r.problem == Cp932Problem::kNoRoom);
  }
  if (at_end && room >= whole.out.size() && (mode == OnProblem::kReplace || whole.result.problem == Cp932Problem::kNone))
    QZ_FUZZ_CHECK(same_result(r, whole.result) && part.out == whole.out);
  return whole.out;
}

// Bytes or units as drawn, NUL included.
Narrow raw_bytes(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(300); }
Wide raw_units(FuzzedDataProvider& in) {
  const std::string raw = in.ConsumeRandomLengthString(600);
  Wide units;
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    units.push_back(static_cast<WCHAR>(static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8));
  return units;
}

// UTF-8 of UTF-16 units (an unpaired surrogate takes its three-byte form).
Narrow utf8_of(const Wide& units) {
  Narrow text;
  for (size_t i = 0; i < units.size();) {
    char32_t c;
    i += static_cast<size_t>(qz::utf16_decode_step(units.data() + i, units.size() - i, true, &c));
    unsigned char form[4];
    text.append(reinterpret_cast<const char*>(form), qz::utf8_encode(c, form));
  }
  return text;
}

// The units with each unpaired surrogate replaced by U+FFFD (no form either).
Wide without_lone_surrogates(const Wide& units) {
  Wide clean;
  for (size_t i = 0; i < units.size();) {
    char32_t c;
    const size_t taken = static_cast<size_t>(qz::utf16_decode_step(units.data() + i, units.size() - i, true, &c));
    if (qz::is_surrogate(c)) clean.push_back(static_cast<WCHAR>(qz::kReplacementCharacter));
    else clean.append(units, i, taken);
    i += taken;
  }
  return clean;
}

void length_based(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {  // Shift-JIS to UTF-16: as the counted decoding, and the export on a text without NUL
      const Narrow text = raw_bytes(in);
      const Wide whole = check_length_based<char, WCHAR>(in, kernels::convert_sjis_to_utf16, text, 1);
      Wide decoded(text.size() + 1, 0);
      decoded.resize(qz::sjis_decode(text.data(), text.size(), &decoded[0]));
      QZ_FUZZ_CHECK(whole == decoded);
      if (!text.empty() && text.find('\0') == Narrow::npos) {
        const Text<char> terminated(text);
        Block<WCHAR> buffer(static_cast<long long>(whole.size()) + 1);
        QZ_FUZZ_CHECK(QZ_SJIS2UNICODE(terminated.get(), buffer.get(), static_cast<int>(whole.size()) + 1) ==
                      static_cast<int>(whole.size()) + 1);
        QZ_FUZZ_CHECK(Wide(buffer.get(), whole.size()) == whole && buffer.get()[whole.size()] == 0);
      }
      break;
    }
    case 1: {  // Shift-JIS to UTF-8: the UTF-8 of the decoding to UTF-16
      const Narrow text = raw_bytes(in);
      const Narrow whole = check_length_based<char, char>(in, kernels::convert_sjis_to_utf8, text, 1);
      Wide decoded(text.size() + 1, 0);
      decoded.resize(qz::sjis_decode(text.data(), text.size(), &decoded[0]));
      QZ_FUZZ_CHECK(whole == utf8_of(decoded));
      break;
    }
    case 2: {  // UTF-16 to Shift-JIS: as the counted encoding, and the export on a text without NUL
      const Wide text = in.ConsumeBool() ? raw_units(in) : wide_text(in);
      const Narrow whole = check_length_based<WCHAR, char>(in, kernels::convert_utf16_to_sjis, text, 1);
      Narrow encoded(2 * text.size() + 1, 0);
      encoded.resize(qz::sjis_encode(text.data(), text.size(), &encoded[0]));
      QZ_FUZZ_CHECK(whole == encoded);
      if (!text.empty() && text.find(WCHAR(0)) == Wide::npos) {
        const Text<WCHAR> terminated(text);
        Block<char> buffer(static_cast<long long>(whole.size()) + 1);
        QZ_FUZZ_CHECK(QZ_UNICODE2SJIS(terminated.get(), buffer.get(), static_cast<int>(whole.size()) + 1) ==
                      static_cast<int>(whole.size()) + 1);
        QZ_FUZZ_CHECK(Narrow(buffer.get(), whole.size()) == whole && buffer.get()[whole.size()] == 0);
      }
      break;
    }
    default: {  // UTF-8 to Shift-JIS: valid UTF-8 encodes as its UTF-16 does
      const bool valid = in.ConsumeBool();
      const Wide units = valid ? without_lone_surrogates(raw_units(in)) : Wide();
      const Narrow text = valid ? utf8_of(units) : raw_bytes(in);
      const Narrow whole = check_length_based<char, char>(in, kernels::convert_utf8_to_sjis, text, 3);
      if (valid) {
        Narrow encoded(2 * units.size() + 1, 0);
        encoded.resize(qz::sjis_encode(units.data(), units.size(), &encoded[0]));
        QZ_FUZZ_CHECK(whole == encoded);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: double_byte_test(in); break;
    case 1: double_byte_walk(in); break;
    case 2: to_utf16(in); break;
    case 3: to_sjis(in); break;
    case 4: counted(in); break;
    case 5: length_based(in); break;
    default: terminated_forms(in); break;
  }
  return 0;
}
