#!/usr/bin/env bash
# qzutil.exe under Wine: arguments from the wide command line (Japanese file
# names and values), the same exit statuses as on Linux, binary standard input
# and output, and conversions byte for byte the same as the Linux command's
# (the table in conv_cases.sh, which the Linux test runs too).
#
#   windows_test.sh WINE_RUNNER QZUTIL_EXE WORK_FOLDER
set -uo pipefail
export LC_ALL=C.UTF-8  # Wine turns the arguments and file names into UTF-16 by the locale
runner=$1
exe=$2
work=$(mktemp -d "$3/qzutil-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
qz() { "$runner" "$exe" "$@"; }
hex_of() { od -An -v -tx1 | tr -d ' \n'; }

# expect STATUS OUTPUT -- ARGUMENTS...: exit status and exact output (both streams).
expect() {
  local want_status=$1 want=$2 out status
  shift 3
  out=$(qz "$@" 2>&1)
  status=$?
  [ "$status" -eq "$want_status" ] && [ "$out" = "$want" ] || fail "qzutil $* exited with $status: $out"
}

source "$(dirname "$0")/conv_cases.sh"
conv_cases

# Japanese names on the command line and on disk; pipes both ways.
printf 'A\x83\x5c\x95\x5c\xb1\x00\x82\xa0Z\r\n' >日本語.sjis
printf 'A\xe3\x82\xbd\xe8\xa1\xa8\xef\xbd\xb1\x00\xe3\x81\x82Z\r\n' >expected.utf8
[ "$(qz conv -f sjis -t utf8 日本語.sjis | hex_of)" = "$(hex_of <expected.utf8)" ] || fail "conv of a Japanese file name"
qz conv -f sjis -t utf8 -o 出力.txt 日本語.sjis && cmp -s 出力.txt expected.utf8 || fail "-o with a Japanese file name"
[ "$(qz conv -f utf8 -t sjis <expected.utf8 | hex_of)" = "$(hex_of <日本語.sjis)" ] || fail "conv from a pipe"
expect 2 "qzutil conv: cannot open '無い.txt': No such file or directory" -- conv -f sjis -t utf8 無い.txt
head -c 8 日本語.sjis >短い.sjis
expect 1 $'短い.sjis:1:6: Shift-JIS lead byte without its second byte (byte offset 7: 82) -> U+30FB\n短い.sjis: 1 character would be replaced (8 bytes of Shift-JIS)' \
  -- conv --check -f sjis 短い.sjis
message=$(qz conv --strict -f sjis -t utf8 短い.sjis 2>&1 >/dev/null)
[ $? -eq 1 ] && [ "$message" = "qzutil conv: 短い.sjis:1:6: Shift-JIS lead byte without its second byte (byte offset 7: 82) -> U+30FB; stopped, standard output is incomplete" ] ||
  fail "strict message: $message"
[ "$(qz conv --strict -f sjis -t utf8 短い.sjis 2>/dev/null | hex_of)" = 41e382bde8a1a8efbdb100 ] || fail "strict output"

# The other commands take wide arguments too, with the Linux exit statuses.
mkdir channel
expect 0 '' -- status set 状態.sts '値 RUN' --folder channel
[ "$(hex_of <channel/状態.sts)" = 926c2052554e ] || fail "status value in Shift-JIS: $(hex_of <channel/状態.sts)"
expect 0 '値 RUN' -- status get 状態.sts --folder channel
expect 1 "qzutil status: no status channel 'なし.sts' in 'channel'" -- status get なし.sts --folder channel
[ ! -e channel/なし.sts ] || fail "status get created the channel"
expect 0 $'drive: C:\ndir: \\データ\nfname: 表\next: txt\nfolder: C:\\データ' -- path split 'C:\データ\表.txt'
expect 1 $'0\nqzutil hex: \'\' is not wholly a hexadecimal number' -- hex read ''
expect 2 $'qzutil conv: unknown option --bogus\nTry \'qzutil conv --help\'.' -- conv --bogus
[ "$(qz help conv)" = "$(qz conv --help)" ] || fail "help conv"
# On a console (Wine's, on a terminal) text goes out through WriteConsoleW:
# the console shows the Japanese text, and its own line ends.
if command -v script >/dev/null; then
  shown=$(script -qec "'$runner' '$exe' path split 'C:\\データ\\表.txt'" /dev/null | tr -d '\r')
  [[ "$shown" == *$'fname: 表\next: txt'* ]] || fail "console text: $shown"
fi
out=$(qz demo 2>&1) || fail "demo failed: $out"
[[ "$out" == *"demo.sts is gone"* ]] || fail "demo printed: $out"

if [ $failures -eq 0 ]; then echo "all qzutil.exe checks passed"; else echo "$failures checks FAILED"; fi
[ $failures -eq 0 ]
