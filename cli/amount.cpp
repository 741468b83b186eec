// qzutil amount: the library's money amounts (digit groups), both ways.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

// The help half of this is printed by parse for --help, and the name half is put in front of the
// messages from usage_error and failure.
const Command kCommand = {"amount",
R"(Usage: qzutil amount print VALUE [--type TYPE]
       qzutil amount read TEXT [--type TYPE]
       qzutil amount group TEXT [--delimiter C] [--group N]

print writes the integer VALUE as a money amount, its digits in groups of three
separated by commas (1234567 gives 1,234,567), with the library function for
TYPE (QZ_CoinageString...W). A negative amount keeps its minus sign in front.

read removes every comma from TEXT and reads the rest as an integer of TYPE
(QZ_StringCoinage...W), as the library does: leading blanks and a sign are
taken, reading stops at the first other character, a text without digits reads
as 0, and a value beyond the type is cut as the library's reader cuts it.

group inserts the delimiter C between groups of N characters of TEXT, counted
from the right (QZ_StringSetDelimiterW).

TYPE is int (32-bit signed), dword (32-bit unsigned), longlong (64-bit signed)
or ulonglong (64-bit unsigned). Default for print: longlong for a negative
VALUE, else ulonglong; for read: longlong.

Options:
  --type TYPE     the integer type (print, read)
  --delimiter C   the delimiter, one character (group; default ,)
  --group N       characters per group, 1 or more (group; default 3)
  -h, --help      show this help

Exit status: 0 done, 1 read: the text is not wholly an amount (blanks, a sign
and digits, with commas anywhere; the value of what was read is printed, and a
message), 2 bad usage (VALUE not an integer of TYPE, ...).

Examples:
  qzutil amount print 1234567
  qzutil amount read '1,234,567'
  qzutil amount group 12345678 --delimiter . --group 4
)"};

// Selects which library function does the work. The switches over it have no default case, so a
// new value needs a case in both switches of print_amount and in the one of read_amount.
enum class Type { int32, dword, longlong, ulonglong };

// An unknown name leaves *type as it was. Callers set their default first and turn a false result
// into a usage error.
bool type_from_name(const std::string& name, Type* type) {
  if (name == "int") *type = Type::int32;
  else if (name == "dword") *type = Type::dword;
  else if (name == "longlong") *type = Type::longlong;
  else if (name == "ulonglong") *type = Type::ulonglong;
  else return false;
  return true;
}

// Checks the operand strictly against the range of the type, then has the library format it. The
// signed types use signed_value and the unsigned ones unsigned_value, so both switches must agree
// on which variable a type fills.
int print_amount(const Arguments& args, const std::string& operand) {
  // The sign picks the default because neither 64-bit type holds every value: -5 needs longlong,
  // while 18446744073709551615 fits only ulonglong. An explicit --type overrides this, so -5 with
  // dword is refused, since parse_unsigned accepts digits only.
  const bool negative = !operand.empty() && operand[0] == '-';
  Type type = negative ? Type::longlong : Type::ulonglong;
  if (args.has("type") && !type_from_name(args.get("type"), &type)) {
    return usage_error(kCommand, "unknown --type '" + args.get("type") + "' (int, dword, longlong or ulonglong)");
  }
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  bool fits = false;
  // The range check here is what makes the narrowing casts further down lossless: 2147483648 with
  // int stops at this step instead of wrapping to a negative amount.
  switch (type) {
    case Type::int32: fits = parse_signed(operand, INT32_MIN, INT32_MAX, &signed_value); break;
    case Type::longlong: fits = parse_signed(operand, INT64_MIN, INT64_MAX, &signed_value); break;
    case Type::dword: fits = parse_unsigned(operand, UINT32_MAX, &unsigned_value); break;
    case Type::ulonglong: fits = parse_unsigned(operand, UINT64_MAX, &unsigned_value); break;
  }
  if (!fits) return usage_error(kCommand, "VALUE '" + operand + "' is not an integer of the type");
  WCHAR buffer[40];  // 20 digits, 6 commas, a sign and the terminator
  // Counted in WCHAR elements, not bytes. The longest result, 18,446,744,073,709,551,615, takes 26
  // of them plus the terminator.
  const int capacity = static_cast<int>(sizeof buffer / sizeof buffer[0]);
  int length = -1;
  switch (type) {
    case Type::int32: length = QZ_CoinageStringIntW(static_cast<int>(signed_value), buffer, capacity); break;
    case Type::longlong: length = QZ_CoinageStringLongLongW(signed_value, buffer, capacity); break;
    case Type::dword: length = QZ_CoinageStringDWordW(static_cast<DWORD>(unsigned_value), buffer, capacity); break;
    case Type::ulonglong: length = QZ_CoinageStringULongLongW(unsigned_value, buffer, capacity); break;
  }
  if (length < 0) return failure(kCommand, "the amount could not be written");
  write_text(stdout, to_utf8(buffer) + "\n");
  return kSuccess;
}

// Whether the reader takes all of the text: blanks, a sign and at least one
// digit, with commas anywhere.
bool whole_amount(const std::string& text) {
  // Blanks and commas may mix before the sign because the reader drops the commas first. In "
  // ,-1,234" the loop passes the blank and the comma, the sign is taken next, and the rest is
  // digits and a comma, so the answer is true.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  // A blank is no longer accepted from here on, so "1 2", "- 5" and "5 " all give false.
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] != ',') {
      return false;
    }
  }
  // Without this flag, a text such as "-" or ",," would pass although it holds no number.
  return digits;
}

// Prints the value even when the text is not wholly an amount; the exit status and a message on
// stderr tell the two cases apart, and stdout carries just the number.
int read_amount(const Arguments& args, const std::string& operand) {
  Type type = Type::longlong;
  if (args.has("type") && !type_from_name(args.get("type"), &type)) {
    return usage_error(kCommand, "unknown --type '" + args.get("type") + "' (int, dword, longlong or ulonglong)");
  }
  const wstring text = to_utf16(operand);
  std::string value;
  // The casts fix width and signedness before std::to_string picks its overload, so an unsigned
  // value with its top bit set prints as a positive number.
  switch (type) {
    case Type::int32: value = std::to_string(QZ_StringCoinageIntW(text.c_str())); break;
    case Type::dword: value = std::to_string(static_cast<uint32_t>(QZ_StringCoinageDWordW(text.c_str()))); break;
    case Type::longlong: value = std::to_string(static_cast<int64_t>(QZ_StringCoinageLongLongW(text.c_str()))); break;
    case Type::ulonglong: value = std::to_string(static_cast<uint64_t>(QZ_StringCoinageULongLongW(text.c_str()))); break;
  }
  write_text(stdout, value + "\n");
  // Judges the form of the text, not its range: 99999999999 with --type int still counts as an
  // amount, although its value does not fit.
  if (!whole_amount(operand)) {
    write_text(stderr, "qzutil amount: '" + operand + "' is not wholly an amount\n");
    return kNegative;
  }
  return kSuccess;
}

int group_text(const Arguments& args, const std::string& operand) {
  const wstring delimiter = to_utf16(args.get("delimiter", ","));
  // The size is taken after conversion, so a character of several UTF-8 bytes passes if it becomes
  // one WCHAR. An empty delimiter is refused, which also keeps delimiter[0] below valid.
  if (delimiter.size() != 1) return usage_error(kCommand, "--delimiter takes exactly one character");
  int64_t group = 3;
  // The lower bound refuses a group of 0, and the upper bound keeps the later cast to int
  // lossless. Without --group the 3 stays.
  if (args.has("group") && !parse_signed(args.get("group"), 1, 1000000, &group)) {
    return usage_error(kCommand, "--group takes a number of characters, 1 or more");
  }
  const wstring text = to_utf16(operand);
  // Groups of one are the worst case: "1234" becomes "1,2,3,4", 7 units and a terminator, and the
  // buffer has 10. The added 2 also leaves room for the terminator when the text is empty.
  std::vector<WCHAR> buffer(2 * text.size() + 2);  // at most one delimiter per character
  const int length = QZ_StringSetDelimiterW(text.c_str(), buffer.data(), static_cast<int>(buffer.size()),
                                            delimiter[0], static_cast<int>(group));
  if (length < 0) return failure(kCommand, "the text could not be grouped");
  write_text(stdout, to_utf8(buffer.data()) + "\n");
  return kSuccess;
}

}  // namespace

// Validates everything before dispatching: the action first, since it decides the name of the
// second operand and which options are allowed.
int run_amount(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"type", true}, {"delimiter", true}, {"group", true}}, &args, &status)) {
    return status;
  }
  // Must come before positional[0] is read, which an empty vector does not have.
  if (args.positional.empty()) return usage_error(kCommand, "missing action (print, read or group)");
  const std::string action = args.positional[0];
  if (action != "print" && action != "read" && action != "group") {
    return usage_error(kCommand, "unknown action '" + action + "' (use print, read or group)");
  }
  // Requiring both operands is what lets the calls at the end index positional[1]. With "print"
  // alone the message says that VALUE is missing.
  if (!expect_positional(kCommand, args, {"action", action == "print" ? "VALUE" : "TEXT"}, 2, &status)) return status;
  const bool grouping = action == "group";
  if (grouping && args.has("type")) return usage_error(kCommand, "--type belongs to print and read");
  // parse accepts the three options for every action, so one that does not apply is refused here;
  // otherwise it would be silently ignored.
  if (!grouping && (args.has("delimiter") || args.has("group"))) {
    return usage_error(kCommand, "--delimiter and --group belong to group");
  }
  if (action == "print") return print_amount(args, args.positional[1]);
  if (action == "read") return read_amount(args, args.positional[1]);
  return group_text(args, args.positional[1]);
}

}  // namespace cli
