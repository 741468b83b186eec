// Fuzz target for path texts and command lines: path decomposition, the
// multi-selection buffers of the file dialog, command-line splitting into lists,
// the program's name and folder, and the first-argument split. Only texts: the
// file system and the process's own command line are not involved.
#include "by_width.h"
#include "fuzz_support.h"
#include "runtime/command_line.h"

namespace {

using namespace qzfuzz;
using namespace qzwidth;

using PieceA = int (*)(const char*, char*, int);
using PieceW = int (*)(const WCHAR*, WCHAR*, int);
const PieceA kPiecesA[] = {QZ_GetDriveNameA, QZ_GetDirectoryNameA, QZ_GetFileNameA, QZ_GetFileExtA, QZ_GetNotExtPathA};
const PieceW kPiecesW[] = {QZ_GetDriveNameW, QZ_GetDirectoryNameW, QZ_GetFileNameW, QZ_GetFileExtW, QZ_GetNotExtPathW};
int piece(int which, const char* p, char* b, int c) { return kPiecesA[which](p, b, c); }
int piece(int which, const WCHAR* p, WCHAR* b, int c) { return kPiecesW[which](p, b, c); }

template <class C> struct ListOf;
template <> struct ListOf<char> { using type = QZ_STRLISTA; };
template <> struct ListOf<WCHAR> { using type = QZ_STRLISTW; };

// Paths are mostly short and made of the characters that matter to them.
template <class C>
std::basic_string<C> path_text(FuzzedDataProvider& in, size_t max_length = 300) {
  return text_of<C>(in, in.ConsumeBool() ? 40 : max_length);
}

template <class C>
void decomposition(FuzzedDataProvider& in) {
  const Text<C> path(path_text<C>(in));
  // Any character in front of a colon gives its code minus 0x40; only a path
  // without that colon is refused.
  const int number = get_drive_number(path.get());
  if (path.length() < 2 || path.get()[1] != C(':')) QZ_FUZZ_CHECK(number == -1);
  const int which = in.ConsumeIntegralInRange<int>(0, 4);
  const int cap = capacity(in, path.length() + 1, -1);
  Block<C> buffer(cap);
  const int result = piece(which, path.get(), buffer.get(), cap);
  QZ_FUZZ_CHECK(result >= -1);
  if (path.length() == 0) QZ_FUZZ_CHECK(result == -1);
  if (cap >= 1 && result >= 0) {
    QZ_FUZZ_CHECK(result < cap);
    QZ_FUZZ_CHECK(qz::text_length(buffer.get()) == static_cast<size_t>(result));
    QZ_FUZZ_CHECK(static_cast<size_t>(result) <= path.length());
    // Every piece but the drive name (upper-cased) is a run of the path's own
    // whole characters.
    if (which != 0) QZ_FUZZ_CHECK(whole_run_of(path.get(), buffer.get()));
  }
}

template <class C>
void split_into_four(FuzzedDataProvider& in) {
  const Text<C> path(path_text<C>(in));
  Block<C> drive(260), dir(260), fname(260), ext(260);
  split_path(path.get(), drive.get(), dir.get(), fname.get(), ext.get());
  QZ_FUZZ_CHECK(drive.terminated() && dir.terminated() && fname.terminated() && ext.terminated());
  QZ_FUZZ_CHECK(whole_run_of(path.get(), dir.get()) && whole_run_of(path.get(), fname.get()) &&
                whole_run_of(path.get(), ext.get()));
}

// A selection buffer: raw units, terminators included, ending with the double
// terminator of the dialog, in a block of exactly its size.
template <class C>
void selection(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  std::basic_string<C> units;
  const size_t parts = in.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t k = 0; k < parts; ++k) {
    units += path_text<C>(in, 120);
    units.push_back(0);
  }
  units.push_back(0);
  if (units.size() < 2) units.push_back(0);
  Block<C> buffer(static_cast<long long>(units.size()));
  std::memcpy(buffer.get(), units.data(), units.size() * sizeof(C));
  const int count = get_comn_select_file_count(buffer.get());
  QZ_FUZZ_CHECK(count >= -1);
  const int size = in.ConsumeBool() ? static_cast<int>(units.size())
                                    : in.ConsumeIntegralInRange<int>(-1, static_cast<int>(units.size()));
  typename ListOf<C>::type list{0, nullptr};
  const int filled = get_comn_select_files(buffer.get(), size, &list);
  QZ_FUZZ_CHECK(filled >= -1);
  if (filled >= 0) {
    QZ_FUZZ_CHECK(filled == list.count);
    check_and_release(list, delete_str_list);
  } else {
    QZ_FUZZ_CHECK(list.count == 0 && list.items == nullptr);
  }
  failures.check_released();
}

template <class C>
void command_lines(FuzzedDataProvider& in) {
  AllocationFailures failures(in);
  const Text<C> line(path_text<C>(in));
  const int which = in.ConsumeIntegralInRange<int>(0, 4);
  if (which <= 1) {
    typename ListOf<C>::type list{0, nullptr};
    const int result = which == 0 ? cmd_line_list(line.get(), &list) : get_cmd_line_param(line.get(), &list);
    QZ_FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0) QZ_FUZZ_CHECK(list.count == 0);
    check_and_release(list, delete_str_list);
  } else if (which <= 3) {
    const int cap = capacity(in, line.length() + 1, -1);
    Block<C> buffer(cap);
    const int result = which == 2 ? get_command(line.get(), buffer.get(), cap) : get_command_directory(line.get(), buffer.get(), cap);
    QZ_FUZZ_CHECK(result == 0 || result == 1);
    if (cap >= 1) QZ_FUZZ_CHECK(buffer.terminated());
  } else {
    const unsigned wanted = in.ConsumeIntegralInRange<unsigned>(0, 3);
    Block<C> first(260), rest(260);
    split_arg(line.get(), (wanted & 1) ? first.get() : nullptr, (wanted & 2) ? rest.get() : nullptr);
    if (wanted & 1) QZ_FUZZ_CHECK(first.terminated());
    if (wanted & 2) QZ_FUZZ_CHECK(rest.terminated());
  }
  failures.check_released();
}

// Arguments quoted for a command line and joined with blanks split back into
// exactly those arguments (the process command line is rebuilt that way). A
// program that holds a quote and begins with one or holds a blank or tab has
// no such form and is left out of the comparison.
void command_line_round_trip(FuzzedDataProvider& in) {
  std::vector<Wide> arguments;
  const size_t count = in.ConsumeIntegralInRange<size_t>(1, 5);
  for (size_t k = 0; k < count; ++k) arguments.push_back(wide_text(in, 30));
  Wide line;
  for (size_t k = 0; k < count; ++k) {
    const Text<WCHAR> argument(arguments[k]);
    const size_t units = qz::quote_argument(argument.get(), k == 0, nullptr);
    Block<WCHAR> quoted(static_cast<long long>(units));
    QZ_FUZZ_CHECK(qz::quote_argument(argument.get(), k == 0, quoted.get()) == units);
    if (k > 0) line.push_back(WCHAR(' '));
    line.append(quoted.get(), units);
  }
  const Wide& program = arguments[0];
  const auto has = [&](WCHAR c) { return program.find(c) != Wide::npos; };
  const bool program_has_form = !has(WCHAR('"')) || (program[0] != WCHAR('"') && !has(WCHAR(' ')) && !has(WCHAR('\t')));
  const Text<WCHAR> text(line);
  QZ_STRLISTW list{0, nullptr};
  QZ_FUZZ_CHECK(QZ_CmdLineListW(text.get(), &list) == 1);
  QZ_FUZZ_CHECK(static_cast<size_t>(list.count) == count);
  for (size_t k = program_has_form ? 0 : 1; k < count; ++k)
    QZ_FUZZ_CHECK(list.items[k] == arguments[k]);
  QZ_DeleteStrListW(&list);
}

// On ASCII texts the narrow and the wide twin give the same result and texts
// (command lines kept below the narrow variants' working capacity of 260).
void twins(FuzzedDataProvider& in) {
  const AsciiTwins t = ascii_twins(in, in.ConsumeBool() ? 40 : 250);
  const Text<char> a(t.narrow);
  const Text<WCHAR> w(t.wide);
  const int which = in.ConsumeIntegralInRange<int>(0, 9);
  if (which <= 4) {
    const int cap = capacity(in, a.length() + 1, 1);
    Block<char> ba(cap);
    Block<WCHAR> bw(cap);
    QZ_FUZZ_CHECK(QZ_GetDriveNumberA(a) == QZ_GetDriveNumberW(w));
    QZ_FUZZ_CHECK(piece(which, a, ba.get(), cap) == piece(which, w, bw.get(), cap));
    QZ_FUZZ_CHECK(same_text(ba.get(), bw.get(), static_cast<size_t>(cap)));
  } else if (which == 5) {
    Block<char> da(260), ra(260), fa(260), ea(260);
    Block<WCHAR> dw(260), rw(260), fw(260), ew(260);
    QZ_SplitPathA(a, da.get(), ra.get(), fa.get(), ea.get());
    QZ_SplitPathW(w, dw.get(), rw.get(), fw.get(), ew.get());
    QZ_FUZZ_CHECK(same_text(da.get(), dw.get(), 260) && same_text(ra.get(), rw.get(), 260) &&
                  same_text(fa.get(), fw.get(), 260) && same_text(ea.get(), ew.get(), 260));
  } else if (which == 6) {
    Block<char> fa(260), ra(260);
    Block<WCHAR> fw(260), rw(260);
    QZ_SplitArgA(a, fa.get(), ra.get());
    QZ_SplitArgW(w, fw.get(), rw.get());
    QZ_FUZZ_CHECK(same_text(fa.get(), fw.get(), 260) && same_text(ra.get(), rw.get(), 260));
  } else if (which <= 8) {
    QZ_STRLISTA la{0, nullptr};
    QZ_STRLISTW lw{0, nullptr};
    const int ra = which == 7 ? QZ_CmdLineListA(a, &la) : QZ_GetCmdLineParamA(a, &la);
    const int rw = which == 7 ? QZ_CmdLineListW(w, &lw) : QZ_GetCmdLineParamW(w, &lw);
    QZ_FUZZ_CHECK(ra == rw && la.count == lw.count);
    for (int i = 0; i < la.count; ++i) QZ_FUZZ_CHECK(same_text(la.items[i], lw.items[i]));
    QZ_DeleteStrListA(&la);
    QZ_DeleteStrListW(&lw);
  } else {
    const int cap = capacity(in, a.length() + 1, 1);
    Block<char> ba(cap);
    Block<WCHAR> bw(cap);
    const bool folder = in.ConsumeBool();
    const int ra = folder ? QZ_GetCommandDirectoryA(a, ba.get(), cap) : QZ_GetCommandA(a, ba.get(), cap);
    const int rw = folder ? QZ_GetCommandDirectoryW(w, bw.get(), cap) : QZ_GetCommandW(w, bw.get(), cap);
    QZ_FUZZ_CHECK(ra == rw && same_text(ba.get(), bw.get(), static_cast<size_t>(cap)));
  }
}

// A path or command line of whole Shift-JIS characters gives the pieces that
// its UTF-16 twin gives: a trail byte 0x5C is never a backslash.
void shift_jis_twins(FuzzedDataProvider& in) {
  const SjisTwins t = sjis_twins(in, 120);
  const Text<char> a(t.narrow);
  const Text<WCHAR> w(t.wide);
  const int which = in.ConsumeIntegralInRange<int>(0, 8);
  if (which <= 4) {
    const int cap = static_cast<int>(a.length() + 1);
    Block<char> ba(cap);
    Block<WCHAR> bw(cap);
    const int ra = piece(which, a, ba.get(), cap), rw = piece(which, w, bw.get(), cap);
    QZ_FUZZ_CHECK((ra < 0) == (rw < 0));
    if (ra >= 0) QZ_FUZZ_CHECK(decoded(ba.get()) == bw.get() && static_cast<size_t>(rw) == decoded(ba.get()).size());
  } else if (which == 5) {
    Block<char> da(260), ra(260), fa(260), ea(260);
    Block<WCHAR> dw(260), rw(260), fw(260), ew(260);
    QZ_SplitPathA(a, da.get(), ra.get(), fa.get(), ea.get());
    QZ_SplitPathW(w, dw.get(), rw.get(), fw.get(), ew.get());
    // The drive is the first two bytes or units, the folder starts after it: the
    // same characters only when those are single-byte characters.
    const bool single = a.length() < 2 || (!qz::is_double_byte(a.get()) && !qz::is_double_byte(a.get() + 1));
    QZ_FUZZ_CHECK(decoded(fa.get()) == fw.get() && decoded(ea.get()) == ew.get());
    if (single) QZ_FUZZ_CHECK(decoded(da.get()) == dw.get() && decoded(ra.get()) == rw.get());
  } else if (which == 6) {
    Block<char> fa(260), ra(260);
    Block<WCHAR> fw(260), rw(260);
    QZ_SplitArgA(a, fa.get(), ra.get());
    QZ_SplitArgW(w, fw.get(), rw.get());
    QZ_FUZZ_CHECK(decoded(fa.get()) == fw.get() && decoded(ra.get()) == rw.get());
  } else {
    QZ_STRLISTA la{0, nullptr};
    QZ_STRLISTW lw{0, nullptr};
    const int ra = which == 7 ? QZ_CmdLineListA(a, &la) : QZ_GetCmdLineParamA(a, &la);
    const int rw = which == 7 ? QZ_CmdLineListW(w, &lw) : QZ_GetCmdLineParamW(w, &lw);
    QZ_FUZZ_CHECK(ra == rw && la.count == lw.count);
    for (int i = 0; i < la.count; ++i) QZ_FUZZ_CHECK(decoded(la.items[i]) == lw.items[i]);
    QZ_DeleteStrListA(&la);
    QZ_DeleteStrListW(&lw);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 10)) {
    case 0: decomposition<char>(in); break;
    case 1: decomposition<WCHAR>(in); break;
    case 2: split_into_four<char>(in); break;
    case 3: split_into_four<WCHAR>(in); break;
    case 4: selection<char>(in); break;
    case 5: selection<WCHAR>(in); break;
    case 6: command_lines<char>(in); break;
    case 7: command_lines<WCHAR>(in); break;
    case 8: twins(in); break;
    case 9: command_line_round_trip(in); break;
    default: shift_jis_twins(in); break;
  }
  return 0;
}
