// Fuzz target for the strings family: counting, bounded copies, trimming, zero
// suppression, splitting, quoted texts and password texts, narrow and wide.
#include "by_width.h"
#include "fuzz_support.h"

namespace {

using namespace qzfuzz;
using namespace qzwidth;

// Feeds the library's string functions with texts, characters and capacities drawn from fuzzer
// bytes and checks each outcome against what the public header promises. The entry point at the
// end takes one number from the input and runs one check. The templated checks run for char and
// for WCHAR, with ListOf naming the list record that fits the width, while the last three compare
// a decoded password with its source or a narrow call with its wide twin. All values come from one
// FuzzedDataProvider in the order of the draws, so moving, adding or removing a draw changes what
// a saved input exercises.
template <class C> struct ListOf;
template <> struct ListOf<char> { using type = QZ_STRLISTA; };
template <> struct ListOf<WCHAR> { using type = QZ_STRLISTW; };

// True when the text holds the unit c outside double-byte characters.
template <class C>
bool holds(const C* text, C c) {
  // Stepping by whole characters keeps a trail byte from matching: in the pair 0x83 0x5C no
  // backslash is found.
  for (qz::TextWalker<C> w(text); !w.at_end(); w.next())
    if (w.is(c)) return true;
  return false;
}

// Checks the counter and the position finder against each other, since both scan for the same
// character. For "a,b,c" and a comma the count is 2 and the position 1; for a semicolon the count
// is 0 and the position 5, the length.
template <class C>
void counting(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const C c = character<C>(in);
  const int count = get_code_count(text.get(), c);
  const int position = get_code_length(text.get(), c);
  QZ_FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= text.length());
  QZ_FUZZ_CHECK(position >= 0 && static_cast<size_t>(position) <= text.length());
  // The units in front of the position must form whole characters, so a hit on the second byte of
  // a pair is caught here.
  QZ_FUZZ_CHECK(whole_characters(text.get(), 0, static_cast<size_t>(position)));
  // Nothing found means the position is the end, and the other way round.
  QZ_FUZZ_CHECK((count == 0 || c == 0) == (static_cast<size_t>(position) == text.length()));
}

template <class C>
void copy_until(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const C delimiter = character<C>(in);
  const bool quoted = in.ConsumeBool();
  // Half of the limits lie within three of the text length, where off-by-one errors show; the rest
  // span the whole int range, negative values included.
  const int limit = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-3, static_cast<int>(text.length()) + 3)
                                     : in.ConsumeIntegral<int>();
  // The buffer holds limit + 1 elements, or the length up to the stopping
  // delimiter plus one when that is smaller. Without quote handling the stop is
  // the first delimiter (or the end); with it, the delimiter may be passed over
  // inside quotes, so only the end bounds it.
  const size_t stop = quoted ? text.length() : static_cast<size_t>(get_code_length(text.get(), delimiter));
  // This is the smallest buffer the header allows, terminator included. For "ab,cd" without quote
  // handling, stop is 2: limit 10 gives room 3, limit 1 gives room 2, and a negative limit gives
  // room 1 for the empty text.
  const long long room = limit < 0 ? 1 : std::min<long long>(limit, static_cast<long long>(stop)) + 1;
  Block<C> buffer(room);
  const int result = string_copy_ex(buffer.get(), text.get(), delimiter, limit, quoted);
  QZ_FUZZ_CHECK(result >= 0 && static_cast<long long>(result) < room);
  QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
  if (limit < 0) QZ_FUZZ_CHECK(result == 0);
  // Only without quote handling is the copy a plain prefix of the text. With it, dropped quotes
  // shift the units that follow, so a comparison from the start would not hold.
  if (!quoted) {
    QZ_FUZZ_CHECK(same_units(buffer.get(), text.get(), static_cast<size_t>(result)));
    QZ_FUZZ_CHECK(whole_characters(text.get(), 0, static_cast<size_t>(result)));
  }
}

// Checks the copy of what follows the first delimiter. Here limit is both the scan bound and the
// capacity, unlike in copy_until, where the buffer needs one element more than the limit.
template <class C>
void copy_rest(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const C delimiter = character<C>(in);
  const bool quoted = in.ConsumeBool();
  // The remainder keeps the sign, so the second choice lies between -4095 and 4095 and the block
  // allocated from it stays small.
  const int limit = in.ConsumeBool() ? capacity(in, text.length() + 1, -2) : in.ConsumeIntegral<int>() % 4096;
  Block<C> buffer(limit);  // limit is the capacity of buffer
  const int result = string_copy_ex_after(buffer.get(), text.get(), delimiter, limit, quoted);
  QZ_FUZZ_CHECK(result >= 0);
  // A limit below 1 leaves the buffer untouched, so the checks further down, which read it as a
  // terminated text, must not be reached.
  if (limit < 1) {
    QZ_FUZZ_CHECK(result == 0);
    return;
  }
  QZ_FUZZ_CHECK(static_cast<long long>(result) < limit);
  QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
  // The rest is the end of the text, from a character boundary.
  const size_t start = text.length() - static_cast<size_t>(result);
  // This has to come before start is used: a result longer than the text would have wrapped the
  // unsigned subtraction above.
  QZ_FUZZ_CHECK(static_cast<size_t>(result) <= text.length());
  // The rest is copied verbatim, its quotes included, so this holds in both quote modes. For
  // "ab,cd" and a comma the result is 2 and start is 3.
  QZ_FUZZ_CHECK(same_units(buffer.get(), text.get() + start, static_cast<size_t>(result)));
  if (result > 0) QZ_FUZZ_CHECK(whole_characters(text.get(), start, static_cast<size_t>(result)));
}

template <class C>
void copy_length(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const int length = in.ConsumeIntegralInRange<int>(-1, static_cast<int>(text.length()) + 2);
  // The capacity is drawn around the requested length, not the text's, because length must be
  // below it. A negative length counts as 0 here.
  const int cap = capacity(in, static_cast<size_t>(length < 0 ? 0 : length) + 1, -1);
  Block<C> buffer(cap);
  const int result = string_length_copy(text.get(), buffer.get(), length, cap);
  // A successful copy reports the requested length even when the text is shorter: a text of three
  // units copied with length 5 into 6 units returns 5. The result therefore cannot be compared
  // with the length of the buffer's text.
  QZ_FUZZ_CHECK(result == 0 || result == length);
  // The check runs one way only, because the narrow function has one more reason to refuse: three
  // double-byte characters pass with length 3 and capacity 4, but need 7 bytes.
  if (length < 1 || cap < 1 || length >= cap) QZ_FUZZ_CHECK(result == 0);
  if (result > 0) {
    QZ_FUZZ_CHECK(buffer.terminated());
    QZ_FUZZ_CHECK(cut_by_characters(buffer.get(), text.get()));
  }
}

template <class C>
void trimming(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const C c = character<C>(in);
  const int which = in.ConsumeIntegralInRange<int>(0, 3);
  const int cap = capacity(in, text.length() + 1, -1);
  Block<C> buffer(cap);
  int result = 0;
  switch (which) {
    case 0: result = string_trim_left(buffer.get(), text.get(), cap, c); break;
    case 1: result = string_trim_right(buffer.get(), text.get(), cap, c); break;
    case 2: result = string_trim(buffer.get(), text.get(), cap, c); break;
    default: result = string_zero_suppress(buffer.get(), text.get(), cap); break;
  }
  QZ_FUZZ_CHECK(result >= 0);
  if (cap < 1) {
    QZ_FUZZ_CHECK(result == 0);
    return;
  }
  QZ_FUZZ_CHECK(result < cap);
  QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
  // An empty result may mean that everything was trimmed or that the result did not fit, and the
  // return value does not tell which.
  if (result == 0) return;
  // The result is a run of whole characters of the text: at its start for the
  // right trim, at its end for the left trim and zero suppression.
  const size_t n = static_cast<size_t>(result);
  QZ_FUZZ_CHECK(n <= text.length());
  size_t start = 0;
  // These two remove units from the front only, so the result must end where the text ends: "007"
  // gives "7", with n 1 and start 2.
  if (which == 0 || which == 3) start = text.length() - n;
  // Trimming both ends does not report how much went from the front, so the result is searched
  // for. The text length serves as "not found": n is above 0 here, so a real match begins before
  // the end. A match that begins inside a double-byte character is passed over.
  if (which == 2) {
    start = text.length();
    for (size_t s = 0; s + n <= text.length(); ++s)
      if (same_units(buffer.get(), text.get() + s, n) && whole_characters(text.get(), s, n)) {
        start = s;
        break;
      }
    QZ_FUZZ_CHECK(start < text.length());
  }
  QZ_FUZZ_CHECK(same_units(buffer.get(), text.get() + start, n));
  QZ_FUZZ_CHECK(whole_characters(text.get(), start, n));
}

template <class C>
void splitting(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in));
  const bool comma = in.ConsumeBool();
  const C delimiter = comma ? C(',') : character<C>(in);
  const bool quoted = in.ConsumeBool();
  typename ListOf<C>::type list;
  list.count = 12345;  // whatever the caller's record held
  list.items = nullptr;
  const int result = comma ? string_csv(text.get(), &list, quoted) : string_split(text.get(), delimiter, &list, quoted);
  QZ_FUZZ_CHECK(result == 0 || result == 1);
  if (result == 1) {
    // Every delimiter separates, also one between quotes, so the count holds in both quote modes:
    // "a,,b" has two commas and three entries. A zero delimiter is left out, as it cannot be told
    // from the terminator.
    if (delimiter != 0) QZ_FUZZ_CHECK(list.count == get_code_count(text.get(), delimiter) + 1);
    QZ_FUZZ_CHECK(list.count >= 1);
  } else {
    // An empty text and a failed allocation are the only accepted reasons for a refusal. The list
    // must then be empty, which the preset count of 12345 makes visible.
    QZ_FUZZ_CHECK(text.length() == 0 || failures.may_fail());
    QZ_FUZZ_CHECK(list.count == 0);
  }
  // The list has to be released before the next line, which would otherwise still find its entries
  // allocated.
  check_and_release(list, delete_str_list);
  failures.check_released();
}

template <class C>
void quoted_text(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in));
  const Text<C> opening(text_of<C>(in, 4));
  const Text<C> closing(text_of<C>(in, 4));
  const int cap = capacity(in, text.length() + 1, -1);
  Block<C> buffer(cap);
  const int result = string_get_quoted(text.get(), buffer.get(), cap, opening.get(), closing.get());
  QZ_FUZZ_CHECK(result >= 0);
  if (cap < 1) {
    QZ_FUZZ_CHECK(result == 0);
    return;
  }
  QZ_FUZZ_CHECK(buffer.terminated());
  const size_t n = qz::text_length(buffer.get());
  // The header promises zeros over the whole capacity when nothing is extracted, so all of the
  // buffer is tested and not just its first unit.
  if (result == 0) QZ_FUZZ_CHECK(buffer.all_zero());
  // The result counts characters: units of the wide text, at most two bytes each
  // in the narrow one.
  if (sizeof(C) == 2) QZ_FUZZ_CHECK(n == static_cast<size_t>(result));
  else QZ_FUZZ_CHECK(n >= static_cast<size_t>(result) && n <= 2 * static_cast<size_t>(result));
  failures.check_released();
}

template <class C>
void quotes(FuzzedDataProvider& in) {
  const Text<C> text(text_of<C>(in));
  const bool add = in.ConsumeBool();
  // Adding quotes needs room for two quotes and the terminator, removing them for the terminator
  // alone; the capacity is drawn around that need.
  const int cap = capacity(in, text.length() + (add ? 3 : 1), -1);
  Block<C> buffer(cap);
  if (add) set_doublequote(text.get(), buffer.get(), cap);
  else del_doublequote(text.get(), buffer.get(), cap);
  if (cap < 1) return;
  QZ_FUZZ_CHECK(buffer.terminated());
  const size_t n = qz::text_length(buffer.get());
  if (add) {
    QZ_FUZZ_CHECK(n <= text.length() + 2);
  } else {
    QZ_FUZZ_CHECK(n <= text.length());
    // The content can be predicted only when the whole text fits; otherwise the function delivers
    // the empty text.
    if (static_cast<size_t>(cap) > text.length()) {
      if (!holds(text.get(), C('"'))) {
        QZ_FUZZ_CHECK(n == text.length() && same_units(buffer.get(), text.get(), n));
      } else if (n > 0) {
        // Without its first and last character: whole characters from the second on.
        const size_t start = qz::char_units(text.get());
        // The comparison is strict because the last character was removed too. For a text of a
        // quote, "ab" and a quote, the length is 4, start is 1 and n is 2, so 3 is below 4.
        QZ_FUZZ_CHECK(start + n < text.length());
        QZ_FUZZ_CHECK(same_units(buffer.get(), text.get() + start, n));
        QZ_FUZZ_CHECK(whole_characters(text.get(), start, n));
      }
    }
  }
}

template <class C>
void passwords(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in, 120));
  const WORD key = in.ConsumeIntegral<WORD>();
  const bool encode = in.ConsumeBool();
  // Encoding writes four digits for each UTF-16 unit and decoding reads four for each, hence the
  // factor in one direction and the division in the other.
  const int cap = capacity(in, encode ? 4 * text.length() + 1 : text.length() / 4 + 1, -1);
  Block<C> buffer(cap);
  const int result = string_password(key, text.get(), buffer.get(), cap, encode);
  QZ_FUZZ_CHECK(result >= -1);
  if (result >= 0) {
    // For a capacity below 1 no result from 0 up can pass this, so -1 is the only answer accepted
    // there.
    QZ_FUZZ_CHECK(result < cap);
    QZ_FUZZ_CHECK(buffer.terminated());
    // The narrow function also returns UTF-16 units, which differ from the bytes in its buffer
    // once a decoded character takes two, so only the wide length is compared.
    if (sizeof(C) == 2) QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
  }
  failures.check_released();
}

// A wide text encoded and decoded again with the same key is itself.
void password_round_trip(FuzzedDataProvider& in) {
  // Decoding stops at a unit 0, but a unit inside a terminated text is never 0. A unit equal to
  // the key still survives: 0x0041 under key 0x0041 is encoded as "0000" and decoded to 0 XOR
  // 0x0041.
  const Text<WCHAR> text(wide_text(in, 120));
  const WORD key = in.ConsumeIntegral<WORD>();
  const int encoded_capacity = static_cast<int>(4 * text.length() + 1);
  Block<WCHAR> encoded(encoded_capacity);
  QZ_FUZZ_CHECK(QZ_StringPasswordW(key, text.get(), encoded.get(), encoded_capacity, 1) ==
                static_cast<int>(4 * text.length()));
  const int decoded_capacity = static_cast<int>(text.length() + 1);
  Block<WCHAR> decoded(decoded_capacity);
  QZ_FUZZ_CHECK(QZ_StringPasswordW(key, encoded.get(), decoded.get(), decoded_capacity, 0) ==
                static_cast<int>(text.length()));
  // The extra unit compares the terminators as well.
  QZ_FUZZ_CHECK(same_units(decoded.get(), text.get(), text.length() + 1));
}

// On ASCII texts the narrow and the wide twin give the same result and text.
void twins(FuzzedDataProvider& in) {
  const AsciiTwins t = ascii_twins(in);
  const AsciiTwins open_marker = ascii_twins(in, 3), close_marker = ascii_twins(in, 3);
  const Text<char> a(t.narrow), oa(open_marker.narrow), ca(close_marker.narrow);
  const Text<WCHAR> w(t.wide), ow(open_marker.wide), cw(close_marker.wide);
  // The mask keeps the character ASCII, so that the cast below gives the same character in UTF-16.
  const char c = static_cast<char>(character<char>(in) & 0x7F);
  const WCHAR cw1 = static_cast<WCHAR>(c);
  const bool quoted = in.ConsumeBool();
  // The code below relies on a capacity of at least 1: cap - 1 is passed as a copy limit, and cap
  // is cast to size_t for the final comparison.
  const int cap = capacity(in, a.length() + 1, 1);
  Block<char> ba(cap);
  Block<WCHAR> bw(cap);
  int ra = 0, rw = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: ra = QZ_StringTrimLeftA(ba.get(), a, cap, c); rw = QZ_StringTrimLeftW(bw.get(), w, cap, cw1); break;
    case 1: ra = QZ_StringTrimRightA(ba.get(), a, cap, c); rw = QZ_StringTrimRightW(bw.get(), w, cap, cw1); break;
    case 2: ra = QZ_StringTrimA(ba.get(), a, cap, c); rw = QZ_StringTrimW(bw.get(), w, cap, cw1); break;
    case 3: ra = QZ_StringZeroSuppressA(ba.get(), a, cap); rw = QZ_StringZeroSuppressW(bw.get(), w, cap); break;
    // The copy function takes no capacity and may write limit + 1 elements, so the limit is one
    // below the buffer size.
    case 4: ra = QZ_StringCopyExA(ba.get(), a, c, cap - 1, quoted); rw = QZ_StringCopyExW(bw.get(), w, cw1, cap - 1, quoted); break;
    case 5: ra = QZ_StringCopyExAfterA(ba.get(), a, c, cap, quoted); rw = QZ_StringCopyExAfterW(bw.get(), w, cw1, cap, quoted); break;
    case 6: {
      const int length = in.ConsumeIntegralInRange<int>(0, cap);
      ra = QZ_StringLengthCopyA(a, ba.get(), length, cap);
      rw = QZ_StringLengthCopyW(w, bw.get(), length, cap);
      if (ra == 0) return;  // a refused copy leaves the buffers as they were
      break;
    }
    case 7: ra = QZ_StringGetQuotedA(a, ba.get(), cap, oa, ca); rw = QZ_StringGetQuotedW(w, bw.get(), cap, ow, cw); break;
    // These functions return nothing; ra and rw stay 0, and the comparison of the buffers after
    // the switch does the checking.
    case 8: QZ_SetDoublequoteA(a, ba.get(), cap); QZ_SetDoublequoteW(w, bw.get(), cap); break;
    case 9: QZ_DelDoublequoteA(a, ba.get(), cap); QZ_DelDoublequoteW(w, bw.get(), cap); break;
    case 10: {
      const WORD key = in.ConsumeIntegral<WORD>();
      const int encode = in.ConsumeBool();
      ra = QZ_StringPasswordA(key, a, ba.get(), cap, encode);
      rw = QZ_StringPasswordW(key, w, bw.get(), cap, encode);
      // A decoded text may hold any unit, whose Shift-JIS form the narrow
      // variant must fit in its buffer too; encoded texts are ASCII.
      if (encode) QZ_FUZZ_CHECK(ra == rw && (ra < 0 || same_text(ba.get(), bw.get())));
      return;
    }
    default: {
      QZ_STRLISTA la{0, nullptr};
      QZ_STRLISTW lw{0, nullptr};
      ra = QZ_StringSplitA(a, c, &la, quoted);
      rw = QZ_StringSplitW(w, cw1, &lw, quoted);
      // Equal counts must be established first, as the loop indexes both lists by the narrow
      // count.
      QZ_FUZZ_CHECK(ra == rw && la.count == lw.count);
      for (int i = 0; i < la.count; ++i) QZ_FUZZ_CHECK(same_text(la.items[i], lw.items[i]));
      QZ_DeleteStrListA(&la);
      QZ_DeleteStrListW(&lw);
      return;
    }
  }
  QZ_FUZZ_CHECK(ra == rw);
  QZ_FUZZ_CHECK(same_text(ba.get(), bw.get(), static_cast<size_t>(cap)));
}

// A narrow text of whole Shift-JIS characters gives, with an ASCII delimiter,
// trim character or marker, the text that its UTF-16 twin gives with the wide
// function: no double-byte character is compared, found or cut. Buffers are
// roomy here (the boundaries are fuzzed above).
void shift_jis_twins(FuzzedDataProvider& in) {
  const SjisTwins t = sjis_twins(in);
  const SjisTwins open_marker = sjis_twins(in, 2), close_marker = sjis_twins(in, 2);
  const Text<char> a(t.narrow), oa(open_marker.narrow), ca(close_marker.narrow);
  const Text<WCHAR> w(t.wide), ow(open_marker.wide), cw(close_marker.wide);
  const char c = static_cast<char>(character<char>(in) & 0x7F);
  const WCHAR wc = static_cast<WCHAR>(c);
  const bool quoted = in.ConsumeBool();
  // The longest result is the text with two quotes added, which needs its length plus 3 elements,
  // so each result fits. The capacity also exceeds the text length, so the copy limits never end a
  // scan early.
  const int cap = static_cast<int>(2 * a.length() + 4);
  Block<char> ba(cap);
  Block<WCHAR> bw(cap);
  int ra = 0, rw = 0;
  bool lengths = true;  // results count bytes and units of the same texts
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: ra = QZ_StringTrimLeftA(ba.get(), a, cap, c); rw = QZ_StringTrimLeftW(bw.get(), w, cap, wc); break;
    case 1: ra = QZ_StringTrimRightA(ba.get(), a, cap, c); rw = QZ_StringTrimRightW(bw.get(), w, cap, wc); break;
    case 2: ra = QZ_StringTrimA(ba.get(), a, cap, c); rw = QZ_StringTrimW(bw.get(), w, cap, wc); break;
    case 3: ra = QZ_StringZeroSuppressA(ba.get(), a, cap); rw = QZ_StringZeroSuppressW(bw.get(), w, cap); break;
    case 4: ra = QZ_StringCopyExA(ba.get(), a, c, cap - 1, quoted); rw = QZ_StringCopyExW(bw.get(), w, wc, cap - 1, quoted); break;
    case 5: ra = QZ_StringCopyExAfterA(ba.get(), a, c, cap, quoted); rw = QZ_StringCopyExAfterW(bw.get(), w, wc, cap, quoted); break;
    case 6:
      ra = QZ_StringGetQuotedA(a, ba.get(), cap, oa, ca);
      rw = QZ_StringGetQuotedW(w, bw.get(), cap, ow, cw);
      lengths = false;
      QZ_FUZZ_CHECK(ra == rw);  // both count characters
      break;
    case 7:
      QZ_SetDoublequoteA(a, ba.get(), cap);
      QZ_SetDoublequoteW(w, bw.get(), cap);
      // Nothing is returned here, so ra and rw stay 0 and must not be compared with the text
      // lengths.
      lengths = false;
      break;
    case 8:
      QZ_DelDoublequoteA(a, ba.get(), cap);
      QZ_DelDoublequoteW(w, bw.get(), cap);
      lengths = false;
      break;
    default: {
      QZ_STRLISTA la{0, nullptr};
      QZ_STRLISTW lw{0, nullptr};
      ra = QZ_StringSplitA(a, c, &la, quoted);
      rw = QZ_StringSplitW(w, wc, &lw, quoted);
      QZ_FUZZ_CHECK(ra == rw && la.count == lw.count);
      for (int i = 0; i < la.count; ++i) QZ_FUZZ_CHECK(decoded(la.items[i]) == lw.items[i]);
      QZ_DeleteStrListA(&la);
      QZ_DeleteStrListW(&lw);
      return;
    }
  }
  // The comparison is made in UTF-16 because several Shift-JIS pairs share one UTF-16 character;
  // encoding the wide result could yield another pair than the narrow function rightly kept.
  const Wide from_narrow = decoded(ba.get());
  QZ_FUZZ_CHECK(from_narrow == bw.get());
  if (lengths) {
    // Each result is checked against its own text, since the two differ as soon as a double-byte
    // character remains: one such character gives 2 bytes but 1 unit.
    QZ_FUZZ_CHECK(static_cast<size_t>(ra) == qz::text_length(ba.get()));
    QZ_FUZZ_CHECK(static_cast<size_t>(rw) == from_narrow.size());
  }
}

}  // namespace

// libFuzzer calls this by its unmangled C name, once for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The upper bound must match the highest case: a check added without raising it is never chosen.
  // Changing the range also assigns saved inputs to other checks. Up to 17, even numbers run the
  // narrow form and odd ones the wide form.
  switch (in.ConsumeIntegralInRange<int>(0, 20)) {
    case 0: counting<char>(in); break;
    case 1: counting<WCHAR>(in); break;
    case 2: copy_until<char>(in); break;
    case 3: copy_until<WCHAR>(in); break;
    case 4: copy_rest<char>(in); break;
    case 5: copy_rest<WCHAR>(in); break;
    case 6: copy_length<char>(in); break;
    case 7: copy_length<WCHAR>(in); break;
    case 8: trimming<char>(in); break;
    case 9: trimming<WCHAR>(in); break;
    case 10: splitting<char>(in); break;
    case 11: splitting<WCHAR>(in); break;
    case 12: quoted_text<char>(in); break;
    case 13: quoted_text<WCHAR>(in); break;
    case 14: quotes<char>(in); break;
    case 15: quotes<WCHAR>(in); break;
    case 16: passwords<char>(in); break;
    case 17: passwords<WCHAR>(in); break;
    case 18: password_round_trip(in); break;
    case 19: twins(in); break;
    default: shift_jis_twins(in); break;
  }
  return 0;
}
