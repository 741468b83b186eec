// Fuzz target for dates and times: calendar checks and arithmetic on any field
// values, month and weekday names, formatting into buffers of exactly the
// longest text, parsing of any text, and the date-text checks.
#include "by_width.h"
#include "fuzz_support.h"

namespace {

using namespace qzfuzz;
using namespace qzwidth;

// A field value: mostly near the valid ranges, sometimes any 16-bit value.
WORD field(FuzzedDataProvider& in, int low, int high) {
  // The second branch covers the whole 16-bit range, so values such as 65535 reach the library.
  // Once the input is used up, ConsumeBool gives false and the result is 0, whatever low is.
  return in.ConsumeBool() ? static_cast<WORD>(in.ConsumeIntegralInRange<int>(low, high)) : in.ConsumeIntegral<WORD>();
}
// The braces fix the order of the draws: year, month, day. Months 0 and 13 and day 32 lie just
// outside the calendar, and a pair such as month 2 with day 31 is not filtered out.
QZ_DATE date(FuzzedDataProvider& in) {
  return {field(in, 1599, 2100), field(in, 0, 13), field(in, 0, 32)};
}
QZ_DATETIME date_time(FuzzedDataProvider& in) {
  return {field(in, 1599, 2100), field(in, 0, 13), field(in, 0, 32),
          field(in, 0, 24),      field(in, 0, 60), field(in, 0, 60)};
}
// SYSTEMTIME accepts years 1601 to 30827, so both ends of the year range lie one step outside it.
// The weekday is drawn freely, as it is not an input to the date itself.
SYSTEMTIME system_time(FuzzedDataProvider& in) {
  SYSTEMTIME t;
  t.wYear = field(in, 1600, 30828);
  t.wMonth = field(in, 0, 13);
  t.wDayOfWeek = in.ConsumeIntegral<WORD>();
  t.wDay = field(in, 0, 32);
  t.wHour = field(in, 0, 24);
  t.wMinute = field(in, 0, 60);
  t.wSecond = field(in, 0, 60);
  t.wMilliseconds = field(in, 0, 1000);
  return t;
}

// SYSTEMTIME is eight WORDs without padding, so comparing bytes compares exactly the fields, the
// day of the week included.
bool same(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void calendar(FuzzedDataProvider& in) {
  // Both arguments may be invalid, so -1 is an accepted answer; otherwise the number must be a
  // possible month length.
  const int days = QZ_QueryDays(field(in, 1950, 2100), field(in, 0, 13));
  QZ_FUZZ_CHECK(days == -1 || (days >= 28 && days <= 31));
  // The three dates are drawn independently, so first may lie after last and any of them may be no
  // real date. Only the range of the answer can be checked here.
  const QZ_DATE first = date(in), last = date(in), tested = date(in);
  const int d = QZ_CheckDate(&first, &last, &tested);
  QZ_FUZZ_CHECK(d >= -1 && d <= 1);
  // This answer depends on the clock at the time of the run, so no exact value can be expected.
  const int c = QZ_CheckCurrentDate(&first, &last);
  QZ_FUZZ_CHECK(c >= -1 && c <= 1);
  const QZ_DATETIME start = date_time(in), end = date_time(in), at = date_time(in);
  const int t = QZ_CheckDateTime(&start, &end, &at);
  QZ_FUZZ_CHECK(t >= -1 && t <= 1);
  const int n = QZ_CheckCurrentDateTime(&start, &end);
  QZ_FUZZ_CHECK(n >= -1 && n <= 1);
}

void arithmetic(FuzzedDataProvider& in) {
  SYSTEMTIME time = system_time(in);
  const SYSTEMTIME before = time;
  const DWORD amount = in.ConsumeIntegral<DWORD>();
  const bool add = in.ConsumeBool();
  const BOOL moved = add ? QZ_AddSystemTime(&time, amount) : QZ_SubSystemTime(&time, amount);
  // A refused move ends the test: there is no moved time to bring back.
  if (!moved) return;
  // Moved back by the same amount, the time is itself again (the day of the week
  // aside, which the move fills in).
  SYSTEMTIME back = time;
  // The way back must succeed too, because its target is the starting time, which the first move
  // has already accepted.
  QZ_FUZZ_CHECK(add ? QZ_SubSystemTime(&back, amount) : QZ_AddSystemTime(&back, amount));
  // The starting weekday was a random number, while the move filled in a real one. Copying it over
  // leaves the other seven fields to decide the comparison.
  back.wDayOfWeek = before.wDayOfWeek;
  QZ_FUZZ_CHECK(same(back, before));
}

// Runs once per character width; the calls pick the narrow or the wide function from C. It checks
// month names in both directions, then the weekday query with its optional outputs.
template <class C>
void names(FuzzedDataProvider& in) {
  const Text<C> name(text_of<C>(in, 8));
  const int number = month_to_numeric(name.get());
  QZ_FUZZ_CHECK(number == -1 || (number >= 1 && number <= 12));
  // Reaches two values past each end of 1 to 12 except below, where it stops at -1, so refused
  // months are drawn as well.
  const int month = in.ConsumeIntegralInRange<int>(-1, 14);
  // The exact size is 4, three letters and the terminator, so 3 is one short. The minimum of -1
  // lets zero and negative capacities through, for which Block holds no elements and any write is
  // reported.
  const int cap = capacity(in, 4, -1);
  Block<C> buffer(cap);
  const int result = month_to_string(month, buffer.get(), cap);
  QZ_FUZZ_CHECK(result == 0 || result == 1);
  if (result == 1) {
    QZ_FUZZ_CHECK(buffer.terminated() && qz::text_length(buffer.get()) == 3);
    // The name written must read back as the month it came from, which ties the two conversions
    // together.
    QZ_FUZZ_CHECK(month_to_numeric(buffer.get()) == month);
  }
  // The weekday names go into buffers of 32 characters, each of them optional.
  const QZ_DATE day = date(in);
  // Each bit asks for one output: 1 the number, 2 the English name, 4 the Japanese name. With 5,
  // for example, the English pointer is null and the other two are passed.
  const unsigned wanted = in.ConsumeIntegralInRange<unsigned>(0, 7);
  // 0xFFFF is no weekday number, so it shows below whether the call stored anything.
  WORD number_of_day = 0xFFFF;
  Block<C> english(32), japanese(32);
  const BOOL valid = query_day_of_week(&day, (wanted & 1) ? &number_of_day : nullptr, (wanted & 2) ? english.get() : nullptr,
                                 (wanted & 4) ? japanese.get() : nullptr);
  if (valid) {
    if (wanted & 1) QZ_FUZZ_CHECK(number_of_day <= 6);
    if (wanted & 2) QZ_FUZZ_CHECK(english.terminated());
    if (wanted & 4) QZ_FUZZ_CHECK(japanese.terminated());
  } else {
    // A refused date must leave the number alone. If bit 1 was clear the variable was never
    // passed, and the check holds by itself.
    QZ_FUZZ_CHECK(number_of_day == 0xFFFF);
  }
}

// The formatters write into buffers of exactly the longest text their fields
// can give, plus the terminator.
template <class C>
void formatting(FuzzedDataProvider& in) {
  const C separator = character<C>(in), other = character<C>(in);
  const bool milliseconds = in.ConsumeBool();
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: {
      const QZ_DATE d = date(in);
      // Drawn fields reach 65535, five digits each: 3 * 5 digits and 2 separators make 17, plus
      // the terminator 18.
      Block<C> buffer(18);
      const int n = date_string(&d, buffer.get(), separator);
      QZ_FUZZ_CHECK(buffer.terminated() && n >= 0 && n <= 17);
      break;
    }
    case 1: {
      const QZ_TIME t{field(in, 0, 24), field(in, 0, 60), field(in, 0, 60)};
      // The same sum as for the date: three fields of up to five digits and two separators, then
      // the terminator.
      Block<C> buffer(18);
      const int n = time_string(&t, buffer.get());
      QZ_FUZZ_CHECK(buffer.terminated() && n >= 0 && n <= 17);
      break;
    }
    case 2: {
      const SYSTEMTIME t = system_time(in);
      // Six fields of five digits and five separators make 35, plus the terminator 36.
      // Milliseconds add one separator and five digits, giving 41 and 42.
      Block<C> buffer(milliseconds ? 42 : 36);
      const int n = system_time_string(&t, buffer.get(), milliseconds, separator, other);
      QZ_FUZZ_CHECK(buffer.terminated() && n >= 0 && n <= (milliseconds ? 41 : 35));
      break;
    }
    case 3: {
      // Any count: the conversions give fields within their ranges, years of up
      // to five digits.
      FILETIME t{in.ConsumeIntegral<DWORD>(), in.ConsumeIntegral<DWORD>()};
      // A five-digit year, five two-digit fields and five separators make 20, plus the terminator
      // 21. Milliseconds add a separator and three digits, hence 25.
      Block<C> buffer(milliseconds ? 25 : 21);
      const BOOL written = file_time_string(&t, buffer.get(), milliseconds, separator, other);
      // After a failure every element must still hold the 0x5A that Block filled in, so not even a
      // terminator may be written.
      if (written) QZ_FUZZ_CHECK(buffer.terminated());
      else for (size_t i = 0; i < buffer.count(); ++i) QZ_FUZZ_CHECK(buffer.get()[i] == static_cast<C>(0x5A));
      break;
    }
    case 4: {
      // The current year has four digits: 4 + 1 + 2 + 1 + 2 is 10, plus the terminator.
      Block<C> buffer(11);
      (void)current_date_string(buffer.get(), separator);
      QZ_FUZZ_CHECK(buffer.terminated());
      break;
    }
    case 5: {
      Block<C> buffer(9);
      (void)current_time_string(buffer.get());
      QZ_FUZZ_CHECK(buffer.terminated());
      break;
    }
    default: {
      // Ten characters of date, one between, eight of time and the terminator make 20;
      // milliseconds add four.
      Block<C> buffer(milliseconds ? 24 : 20);
      (void)current_date_time_string(buffer.get(), milliseconds, separator, other);
      QZ_FUZZ_CHECK(buffer.terminated());
      break;
    }
  }
}

template <class C>
void parsing(FuzzedDataProvider& in) {
  // Must be constructed before the library call, since it records the count of live blocks that
  // check_released() compares with. The Text blocks come straight from malloc.
  AllocationFailures failures(in);
  const Text<C> text(text_of<C>(in, 120));
  // With freely drawn separators few texts would parse, so about half the runs use the common
  // pair.
  const bool usual = in.ConsumeBool();
  const C separator = usual ? C('-') : character<C>(in);
  const C other = usual ? C('T') : character<C>(in);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      // Non-zero start values make it visible that a failed parse clears the fields.
      QZ_DATE d{1, 2, 3};
      const int r = string_date(text.get(), &d, separator);
      QZ_FUZZ_CHECK(r == 0 || r == 1);
      // may_fail() stays true for the whole run once a failure is armed, even if that allocation
      // is never reached, so the cleared fields are then not demanded.
      if (r == 0 && !failures.may_fail()) QZ_FUZZ_CHECK(d.wYear == 0 && d.wMonth == 0 && d.wDay == 0);
      break;
    }
    case 1: {
      QZ_TIME t{1, 2, 3};
      const int r = string_time(text.get(), &t);
      QZ_FUZZ_CHECK(r == 0 || r == 1);
      if (r == 0 && !failures.may_fail()) QZ_FUZZ_CHECK(t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0);
      break;
    }
    case 2: {
      QZ_DATETIME t{1, 2, 3, 4, 5, 6};
      const int r = string_date_time(text.get(), &t, separator, other);
      QZ_FUZZ_CHECK(r == 0 || r == 1);
      if (r == 0 && !failures.may_fail()) {
        const QZ_DATETIME zero{};
        QZ_FUZZ_CHECK(std::memcmp(&t, &zero, sizeof t) == 0);
      }
      break;
    }
    default: {
      FILETIME t{0x12345678, 0x9ABCDEF0};
      const BOOL r = string_file_time(text.get(), &t, separator, other);
      // Unlike the three parsers above, this one must leave its output unchanged on failure, and
      // that holds with an armed allocation failure too.
      if (!r) QZ_FUZZ_CHECK(t.dwLowDateTime == 0x12345678 && t.dwHighDateTime == 0x9ABCDEF0);
      break;
    }
  }
  failures.check_released();
}

template <class C>
void checks(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const Text<C> first(text_of<C>(in, 40)), last(text_of<C>(in, 40)), tested(text_of<C>(in, 40));
  // Goes beyond 0 and 1, so the flag is also tried with -1 and 2.
  const int inclusive = in.ConsumeIntegralInRange<int>(-1, 2);
  int r = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: r = check_string_date(first.get(), last.get(), tested.get(), inclusive); break;
    case 1: r = check_string_current_date(first.get(), last.get(), inclusive); break;
    case 2: r = check_string_date_time(first.get(), last.get(), tested.get(), inclusive); break;
    default: r = check_string_current_date_time(first.get(), last.get(), inclusive); break;
  }
  // The range holds for unparsable texts and failed allocations alike.
  QZ_FUZZ_CHECK(r >= -1 && r <= 1);
  failures.check_released();
}

// On ASCII texts the narrow and the wide twin read alike.
void twins(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const AsciiTwins t = ascii_twins(in, 60), u = ascii_twins(in, 40), v = ascii_twins(in, 40);
  const Text<char> a(t.narrow), b(u.narrow), c(v.narrow);
  const Text<WCHAR> aw(t.wide), bw(u.wide), cw(v.wide);
  const bool usual = in.ConsumeBool();
  // The mask keeps the separator in ASCII, so the cast to WCHAR yields the same character. Where
  // char is signed, 0x81 would otherwise widen to 0xFF81; masked, it is 1 in both widths.
  const char separator = usual ? '-' : static_cast<char>(character<char>(in) & 0x7F);
  const char other = usual ? 'T' : static_cast<char>(character<char>(in) & 0x7F);
  const WCHAR wseparator = static_cast<WCHAR>(separator), wother = static_cast<WCHAR>(other);
  const int inclusive = in.ConsumeBool();
  // One armed failure would strike only one of the two calls being compared, and their results
  // could then rightly differ. Such runs end before any comparison.
  if (failures.may_fail()) {
    failures.check_released();
    return;
  }
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: QZ_FUZZ_CHECK(QZ_MonthToNumericA(a) == QZ_MonthToNumericW(aw)); break;
    case 1: {
      // Equal start values let the memory comparison cover fields that neither twin writes.
      QZ_DATE da{9, 9, 9}, dw{9, 9, 9};
      QZ_FUZZ_CHECK(QZ_StringDateA(a, &da, separator) == QZ_StringDateW(aw, &dw, wseparator));
      QZ_FUZZ_CHECK(std::memcmp(&da, &dw, sizeof da) == 0);
      QZ_TIME ta{9, 9, 9}, tw{9, 9, 9};
      QZ_FUZZ_CHECK(QZ_StringTimeA(a, &ta) == QZ_StringTimeW(aw, &tw));
      QZ_FUZZ_CHECK(std::memcmp(&ta, &tw, sizeof ta) == 0);
      break;
    }
    case 2: {
      QZ_DATETIME da{9, 9, 9, 9, 9, 9}, dw{9, 9, 9, 9, 9, 9};
      QZ_FUZZ_CHECK(QZ_StringDateTimeA(a, &da, separator, other) == QZ_StringDateTimeW(aw, &dw, wseparator, wother));
      QZ_FUZZ_CHECK(std::memcmp(&da, &dw, sizeof da) == 0);
      break;
    }
    case 3: {
      FILETIME fa{1, 2}, fw{1, 2};
      QZ_FUZZ_CHECK(QZ_StringFileTimeA(a, &fa, separator, other) == QZ_StringFileTimeW(aw, &fw, wseparator, wother));
      QZ_FUZZ_CHECK(fa.dwLowDateTime == fw.dwLowDateTime && fa.dwHighDateTime == fw.dwHighDateTime);
      break;
    }
    case 4: QZ_FUZZ_CHECK(QZ_CheckStringDateA(a, b, c, inclusive) == QZ_CheckStringDateW(aw, bw, cw, inclusive)); break;
    case 5:
      QZ_FUZZ_CHECK(QZ_CheckStringDateTimeA(a, b, c, inclusive) == QZ_CheckStringDateTimeW(aw, bw, cw, inclusive));
      break;
    default: {
      const int month = in.ConsumeIntegralInRange<int>(0, 13);
      // Spans the boundary at 4, where three letters and the terminator just fit.
      const int cap = in.ConsumeIntegralInRange<int>(0, 6);
      Block<char> ba(cap);
      Block<WCHAR> bw2(cap);
      QZ_FUZZ_CHECK(QZ_MonthToStringA(month, ba.get(), cap) == QZ_MonthToStringW(month, bw2.get(), cap));
      // The filler is 0x5A in both widths, so elements that neither call wrote compare equal as
      // well.
      for (int i = 0; i < cap; ++i)  // written or untouched alike
        QZ_FUZZ_CHECK(static_cast<WCHAR>(static_cast<unsigned char>(ba.get()[i])) == bw2.get()[i]);
      break;
    }
  }
  failures.check_released();
}

// A text of whole Shift-JIS characters reads as its UTF-16 twin: a double-byte
// character is never a separator or a digit.
void shift_jis_twins(FuzzedDataProvider& in) {
  // No allocation failure is armed here, so every comparison below applies.
  const SjisTwins t = sjis_twins(in, 40), u = sjis_twins(in, 20), v = sjis_twins(in, 20);
  const Text<char> a(t.narrow), b(u.narrow), c(v.narrow);
  const Text<WCHAR> aw(t.wide), bw(u.wide), cw(v.wide);
  const bool usual = in.ConsumeBool();
  const char separator = usual ? '-' : static_cast<char>(character<char>(in) & 0x7F);
  const char other = usual ? 'T' : static_cast<char>(character<char>(in) & 0x7F);
  const WCHAR wseparator = static_cast<WCHAR>(separator), wother = static_cast<WCHAR>(other);
  QZ_FUZZ_CHECK(QZ_MonthToNumericA(a) == QZ_MonthToNumericW(aw));
  QZ_DATE da{9, 9, 9}, dw{9, 9, 9};
  QZ_FUZZ_CHECK(QZ_StringDateA(a, &da, separator) == QZ_StringDateW(aw, &dw, wseparator));
  QZ_FUZZ_CHECK(std::memcmp(&da, &dw, sizeof da) == 0);
  QZ_TIME ta{9, 9, 9}, tw{9, 9, 9};
  QZ_FUZZ_CHECK(QZ_StringTimeA(a, &ta) == QZ_StringTimeW(aw, &tw));
  QZ_FUZZ_CHECK(std::memcmp(&ta, &tw, sizeof ta) == 0);
  QZ_DATETIME xa{9, 9, 9, 9, 9, 9}, xw{9, 9, 9, 9, 9, 9};
  // The part buffers hold 31 bytes or units: the same parts only while they fit.
  if (t.narrow.size() < 32) {
    // Sixteen double-byte characters take 32 bytes but only 16 units, so they would fit the wide
    // part buffer and not the narrow one. Below 32 bytes, no part of the text can exceed 31 in
    // either width.
    QZ_FUZZ_CHECK(QZ_StringDateTimeA(a, &xa, separator, other) == QZ_StringDateTimeW(aw, &xw, wseparator, wother));
    QZ_FUZZ_CHECK(std::memcmp(&xa, &xw, sizeof xa) == 0);
  }
  FILETIME fa{1, 2}, fw{1, 2};
  if (t.narrow.size() < 32)
    QZ_FUZZ_CHECK(QZ_StringFileTimeA(a, &fa, separator, other) == QZ_StringFileTimeW(aw, &fw, wseparator, wother));
  const int inclusive = in.ConsumeBool();
  QZ_FUZZ_CHECK(QZ_CheckStringDateTimeA(a, b, c, inclusive) == QZ_CheckStringDateTimeW(aw, bw, cw, inclusive));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The upper bound must match the last case, with 11 reaching default. Renumbering the cases
  // changes what saved inputs exercise. An empty input draws 0 and runs the calendar test.
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: calendar(in); break;
    case 1: arithmetic(in); break;
    case 2: names<char>(in); break;
    case 3: names<WCHAR>(in); break;
    case 4: formatting<char>(in); break;
    case 5: formatting<WCHAR>(in); break;
    case 6: parsing<char>(in); break;
    case 7: parsing<WCHAR>(in); break;
    case 8: checks<char>(in); break;
    case 9: checks<WCHAR>(in); break;
    case 10: twins(in); break;
    default: shift_jis_twins(in); break;
  }
  // A broken invariant is reported by aborting in fail(), not through this value; 0 is the normal
  // result for libFuzzer.
  return 0;
}
