// qzutil hex: the library's hexadecimal texts, both ways.
#include <cstdio>

#include "arguments.h"
#include "commands.h"
#include "qzutil.h"
#include "system.h"
#include "unicode.h"

namespace cli {

namespace {

// Turns a number into hexadecimal text or such a text back into a number, with the library doing
// both conversions. run_hex settles the action first, because it decides what the operand is
// called and whether the options are allowed. Reading prints a value even for a bad text and
// reports the problem through the exit status, while printing rejects bad input before it writes
// anything to stdout.
const Command kCommand = {"hex",
R"(Usage: qzutil hex print VALUE [--width N] [--style STYLE]
       qzutil hex read TEXT

print writes VALUE (a decimal number from 0 to 4294967295) in hexadecimal with
lower-case digits (QZ_HexStringW): at least N digits, padded with zeros
(N from 0 to 32, default 0: as many as needed), in the notation STYLE:
  plain or 0   ff        (default)
  0x    or 1   0xff
  x     or 2   xff
  h     or 3   ffH
  dollar or 4  $ff
  hash  or 5   #ff

read reads TEXT in any of these notations, digits and notation letters in
either case (QZ_StringHexW), and prints the value as the library gives it: a
32-bit signed number, so values above 7fffffff read as 2147483647.

Options:
  --width N      minimum number of digits (print)
  --style STYLE  notation (print)
  -h, --help     show this help

Exit status: 0 done (read: the whole text was a number), 1 read: the text is
empty or not wholly a hexadecimal number (the value of its leading digits is
printed, and a message), 2 bad usage.

Examples:
  qzutil hex print 255 --width 4 --style 0x
  qzutil hex read '$1F'
)"};

// Accepts the word or the digit, in exactly this spelling. On failure *style keeps its value.
bool style_from_name(const std::string& name, int* style) {
  // The row index is the style number passed to the library, so the rows must stay in this order:
  // "h" and "3" both match row 3. The loop bound below has to follow a change in the number of
  // rows.
  static const char* const kNames[][2] = {{"plain", "0"}, {"0x", "1"},     {"x", "2"},
                                          {"h", "3"},     {"dollar", "4"}, {"hash", "5"}};
  for (int i = 0; i < 6; ++i) {
    if (name == kNames[i][0] || name == kNames[i][1]) {
      *style = i;
      return true;
    }
  }
  return false;
}

}  // namespace

int run_hex(int argc, char** argv) {
  Arguments args;
  int status = kSuccess;
  if (!parse(kCommand, argc, argv, {{"width", true}, {"style", true}}, &args, &status)) return status;
  if (args.positional.empty()) return usage_error(kCommand, "missing action (print or read)");
  const std::string action = args.positional[0];
  // Checked before the operand count, so that a mistyped action is named in the message instead of
  // a missing operand.
  if (action != "print" && action != "read") {
    return usage_error(kCommand, "unknown action '" + action + "' (use print or read)");
  }
  if (!expect_positional(kCommand, args, {"action", action == "read" ? "TEXT" : "VALUE"}, 2, &status)) return status;
  const std::string& operand = args.positional[1];

  if (action == "read") {
    // The parser accepts both options whatever the action is, so read has to turn them down
    // itself.
    if (args.has("width") || args.has("style")) return usage_error(kCommand, "--width and --style belong to print");
    const wstring text = to_utf16(operand);
    int valid = 0;
    const int value = QZ_StringHexW(text.c_str(), &valid);
    // Printed before the validity test, because the value of the leading digits is wanted even
    // when the rest is not hexadecimal. For "1FZ" that is 31, followed by the message and status
    // 1.
    write_text(stdout, std::to_string(value) + "\n");
    // An empty operand is tested separately, so it counts as no number whatever the library says
    // about it.
    if (!valid || operand.empty()) {
      write_text(stderr, "qzutil hex: '" + operand + "' is not wholly a hexadecimal number\n");
      return kNegative;
    }
    return kSuccess;
  }

  uint64_t value = 0;
  // The limit is the largest 32-bit value, so the cast to DWORD below loses nothing.
  if (!parse_unsigned(operand, 0xFFFFFFFF, &value)) {
    return usage_error(kCommand, "VALUE must be a decimal number from 0 to 4294967295");
  }
  int64_t width = 0;
  // Lets through the whole int range, so the cast below is exact, and leaves the limit of 32 to
  // the library: 33 passes here and is refused by QZ_HexStringW.
  if (args.has("width") && !parse_signed(args.get("width"), INT32_MIN, INT32_MAX, &width)) {
    return usage_error(kCommand, "--width takes a number of digits, 0 to 32");
  }
  int style = 0;
  if (args.has("style") && !style_from_name(args.get("style"), &style)) {
    return usage_error(kCommand, "unknown --style '" + args.get("style") + "' (plain, 0x, x, h, dollar, hash or 0-5)");
  }
  WCHAR buffer[35] = {0};  // the longest text: 32 digits, a notation of two and the terminator
  // The style is already known to be 0 to 5, so a refusal is put down to the width. For 255 with
  // width 4 and style 1 the buffer receives "0xff" padded to four digits, "0x00ff".
  if (!QZ_HexStringW(static_cast<DWORD>(value), buffer, static_cast<int>(width), style)) {
    return usage_error(kCommand, "--width must be 0 to 32");
  }
  write_text(stdout, to_utf8(buffer) + "\n");
  return kSuccess;
}

}  // namespace cli
