#!/usr/bin/env bash
# The qzutil subcommands at their edges: help and usage errors of every
# subcommand, conversions across chunk boundaries, the --check offsets, and the
# journal and status channel between processes.
#
#   cli_test.sh QZUTIL
set -uo pipefail
export LC_ALL=C
qzutil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export TEMP="$work/tmp" TMPDIR="$work/tmp"
unset QZ_JOURNAL_PATH
cd "$work" || exit 2
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# expect STATUS OUTPUT-PATTERN -- COMMAND...: runs qzutil COMMAND, standard output
# and standard error together, and compares its exit status and output (a bash
# pattern).
expect() {
  local want_status=$1 pattern=$2 out status
  shift 3
  out=$(timeout 60 "$qzutil" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ]; then
    fail "qzutil $* exited with $status, not $want_status: $out"
  elif [[ "$out" != $pattern ]]; then
    fail "qzutil $* printed: $out"
  fi
}

# expect_text STATUS TEXT -- COMMAND...: the same with the exact output.
expect_text() {
  local want_status=$1 want=$2 out status
  shift 3
  out=$(timeout 60 "$qzutil" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ] || [ "$out" != "$want" ]; then
    fail "qzutil $* exited with $status and printed: $out"
  fi
}

hex_of() { od -An -v -tx1 | tr -d ' \n'; }

# --- help and usage errors ------------------------------------------------
expect 0 'Usage: qzutil COMMAND*' -- --help
expect 2 'Usage: qzutil COMMAND*' --
expect 2 "qzutil: unknown command 'nope'*" -- nope
for command in conv journal status path args date hex amount demo; do
  expect 0 "Usage: qzutil $command*Exit status*" -- "$command" --help
  expect 0 "Usage: qzutil $command*" -- "$command" -h
  expect 2 "qzutil $command: unknown option --bogus*Try 'qzutil $command --help'." -- "$command" --bogus
done
expect 2 '*--from is required*' -- conv --to utf8
expect 2 '*--to is required*' -- conv --from sjis
expect 2 '*option --from needs a value*' -- conv --to utf8 --from
expect 2 '*option --check takes no value*' -- conv --from sjis --check=yes
expect 2 '*--bom needs --to utf8 or --to utf16*' -- conv --from utf8 --to sjis --bom
expect 2 '*missing MESSAGE*' -- journal app.log
expect 2 '*--sep takes exactly one character*' -- journal app.log hi --sep ab
expect 2 '*missing action*' -- status
expect 2 "*unknown action 'put'*" -- status put x
expect 2 '*missing VALUE*' -- status set job.sts
expect 2 '*--timeout takes milliseconds*' -- status wait job.sts X --timeout soon
expect 2 '*--timeout belongs to wait*' -- status get job.sts --timeout 5
expect 2 '*--wait belongs to end*' -- status set job.sts X --wait
expect 2 '*PATH is empty*' -- path split ''
expect 2 '*longer than 259*' -- path split "$(printf 'a%.0s' {1..260})"
expect 2 '*missing LINE*' -- args
expect 2 '*missing LAST*' -- date check 2011-03-01
expect 2 '*not a valid date-time*' -- date check 2011-03-01T00:00:00 2011-02-30T00:00:00 2011-03-01T00:00:00
expect 2 '*decimal number from 0 to 4294967295*' -- hex print 4294967296
expect 2 '*--width must be 0 to 32*' -- hex print 1 --width 33
expect 2 "*unknown --style 'octal'*" -- hex print 1 --style octal
expect 2 '*belong to print*' -- hex read ff --width 2
expect 2 '*not an integer of the type*' -- amount print 2147483648 --type int
expect 2 '*not an integer of the type*' -- amount print 12a
expect 2 '*--group takes a number*' -- amount group 123 --group 0
expect 2 "*unexpected argument 'x'*" -- demo x

# --- the small subcommands --------------------------------------------------
expect_text 0 $'drive: \\\\\ndir: server\\share\nfname: a\next: txt\nfolder: \\\\server\\share' -- path split '\\server\share\a.txt'
expect_text 0 $'drive: C:\ndir: \\old.d\nfname: readme\next: d\\readme\nfolder: C:\\old.d' -- path split 'C:\old.d\readme'
expect_text 0 $'app.exe\na\\"b\nx yz' -- args 'app.exe a\\\"b "x y"z'
expect 0 'inside' -- date check 2011-03-09T12:00:00 2011-03-10 2011-03-09
expect 1 'outside' -- date check 2011-03-09T12:00:00 2011-03-10 2011-03-09 --exclusive
expect 1 'outside' -- date check 2011-03-31 2011-03-01 2011-03-09
expect 1 'outside' -- date check 2011-03-09T14:05:09 2011-03-09T14:05:09 2011-03-09T14:05:09.500
expect 0 'inside' -- date check 2000-01-01T00:00:00 2999-12-31T23:59:59
expect 0 '0x000000000000000000000000ffffffff' -- hex print 4294967295 --width 32 --style 1
expect 0 '1234' -- hex print 4660 --width 2
for style in plain:00ff 0x:0x00ff x:x00ff h:00ffH dollar:\$00ff hash:#00ff 3:00ffH; do
  expect 0 "${style#*:}" -- hex print 255 --width 4 --style "${style%%:*}"
done
expect 0 '2147483647' -- hex read ffffffff
expect 0 '-1' -- hex read -1
expect 1 $'0\nqzutil hex: \'h\' is not wholly a hexadecimal number' -- hex read h
expect 0 '4,294,967,295' -- amount print 4294967295 --type dword
expect 0 '-2,147,483,648' -- amount print -2147483648 --type int
expect 0 '-9,223,372,036,854,775,808' -- amount print -9223372036854775808
expect 0 '0' -- amount print 0
expect 0 '4294967295' -- amount read -1 --type dword
expect 0 '0' -- amount read '4,294,967,296' --type dword
expect 0 '1234' -- amount read '12,34' --type int
expect 0 'abc,def' -- amount group abcdef
expect 0 '1,2,3' -- amount group 123 --group 1
# A reader that does not take the whole text answers 1 with a message.
expect 1 $'0\nqzutil hex: \'\' is not wholly a hexadecimal number' -- hex read ''
expect 1 $'12\nqzutil amount: \'12abc\' is not wholly an amount' -- amount read 12abc
expect 1 $'0\nqzutil amount: \'\' is not wholly an amount' -- amount read ''
expect 0 '-1234' -- amount read ' -1,234'

# --- conv ----------------------------------------------------------------------
# Shift-JIS with double-byte characters whose second byte is a backslash or a
# letter, half-width katakana and a NUL byte, through every pair of encodings.
printf 'A\x83\x5c\x95\x5c\xb1\x00\x82\xa0Z\r\n' >mixed.sjis
printf 'A\xe3\x82\xbd\xe8\xa1\xa8\xef\xbd\xb1\x00\xe3\x81\x82Z\r\n' >mixed.utf8
printf 'A\x00\xbd\x30\x68\x88\x71\xff\x00\x00\x42\x30Z\x00\r\x00\n\x00' >mixed.utf16
for from in sjis utf8 utf16; do
  for to in sjis utf8 utf16; do
    got=$("$qzutil" conv --from $from --to $to mixed.$from | hex_of)
    [ "$got" = "$(hex_of <mixed.$to)" ] || fail "conv $from to $to gives $got"
  done
done
[ "$("$qzutil" conv --from utf8 --to utf16 --bom mixed.utf8 | head -c 2 | hex_of)" = fffe ] || fail "--bom utf16"
[ "$("$qzutil" conv --from utf16 --to utf8 --bom mixed.utf16 | head -c 3 | hex_of)" = efbbbf ] || fail "--bom utf8"
# A byte-order mark on input is dropped; a big-endian one is refused.
[ "$(printf '\xff\xfeA\x00' | "$qzutil" conv --from utf16 --to utf8)" = A ] || fail "UTF-16 BOM not dropped"
[ "$(printf '\xef\xbb\xbfA' | "$qzutil" conv --from utf8 --to sjis)" = A ] || fail "UTF-8 BOM not dropped"
expect 2 '*big-endian*' -- conv --from utf16 --to utf8 <(printf '\xfe\xff\x00A')
# Replacements: an undefined pair, malformed UTF-8, a lone surrogate, a
# character without a Shift-JIS form.
[ "$(printf '\x85\x40' | "$qzutil" conv --from sjis --to utf8 | hex_of)" = e383bb ] || fail "undefined pair"
[ "$(printf 'a\xffb' | "$qzutil" conv --from utf8 --to utf16 | hex_of)" = 6100fdff6200 ] || fail "malformed UTF-8"
[ "$(printf '\x00\xd8a\x00' | "$qzutil" conv --from utf16 --to utf8 | hex_of)" = efbfbd61 ] || fail "lone surrogate"
[ "$(printf '\xf0\x9f\x98\x80' | "$qzutil" conv --from utf8 --to utf16 | hex_of)" = 3dd800de ] || fail "pair"
[ "$(printf '\xc3\xa9\xe4\xb8\x82\xf0\x9f\x98\x80' | "$qzutil" conv --from utf8 --to sjis)" = 'e???' ] ||
  fail "best-fit form and characters without a Shift-JIS form"
[ -z "$("$qzutil" conv --from sjis --to utf8 </dev/null)" ] || fail "empty input"

# Chunks of half a megabyte are cut between characters only: a character placed at
# every offset around the cut converts as it does on its own.
chunk=524288  # bytes the command reads at a time
for tail in '\x82\xa0' '\x81\x81\x81\x40' '\x81\x81\x81\x20X' '\x81\x20' '\x81' '\xb1\x82\xa0'; do
  alone=$(printf "$tail" | "$qzutil" conv --from sjis --to utf8 | hex_of)
  for n in $((chunk - 3)) $((chunk - 2)) $((chunk - 1)) $chunk $((2 * chunk - 1)); do
    got=$( { head -c $n /dev/zero | tr '\0' A; printf "$tail"; } |
           "$qzutil" conv --from sjis --to utf8 | tail -c +$((n + 1)) | hex_of)
    [ "$got" = "$alone" ] || fail "Shift-JIS $tail after $n bytes gives $got, alone $alone"
  done
done
for n in $((chunk - 3)) $((chunk - 2)) $((chunk - 1)); do
  got=$( { head -c $n /dev/zero | tr '\0' A; printf '\xf0\x9f\x98\x80\xe3\x81\x82'; } |
         "$qzutil" conv --from utf8 --to utf16 | tail -c 6 | hex_of)
  [ "$got" = 3dd800de4230 ] || fail "UTF-8 after $n bytes gives $got"
done
for n in $((chunk - 6)) $((chunk - 4)) $((chunk - 2)); do
  got=$( { head -c $n /dev/zero | tr '\0' A; printf '\x3d\xd8\x00\xde'; } |
         "$qzutil" conv --from utf16 --to utf8 | tail -c 4 | hex_of)
  [ "$got" = f09f9880 ] || fail "UTF-16 after $n bytes gives $got"
done
# A large file converts in bounded memory and comes back unchanged.
head -c $((5 * chunk)) /dev/zero | tr '\0' '\202' | sed 's/\x82\x82/\x82\xa0/g' >big.sjis
printf 'end\n' >>big.sjis
"$qzutil" conv --from sjis --to utf16 big.sjis >big.utf16 || fail "big conversion"
"$qzutil" conv --from utf16 --to sjis big.utf16 | cmp -s - big.sjis || fail "big round trip"
memory=$( { /usr/bin/time -f '%M' "$qzutil" conv --from sjis --to utf8 big.sjis >/dev/null; } 2>&1 )
if [[ "$memory" =~ ^[0-9]+$ ]] && [ "$memory" -gt 65536 ]; then fail "conversion used $memory KB"; fi

# Inputs over 100 MB show a progress line when standard error is a terminal,
# and only then.
truncate -s 100000002 huge.utf16
"$qzutil" conv --from utf16 --to utf8 huge.utf16 2>progress.txt >/dev/null || fail "huge conversion"
[ ! -s progress.txt ] || fail "progress line without a terminal: $(cat progress.txt)"
if command -v script >/dev/null; then
  shown=$(script -qec "'$qzutil' conv --from utf16 --to utf8 huge.utf16 >/dev/null" /dev/null | tr '\r' '\n')
  [[ "$shown" == *"qzutil conv: 100% (100 of 100 MB)"* ]] || fail "no progress line on a terminal: $shown"
fi
rm -f huge.utf16

# The conversions that qzutil.exe must give byte for byte the same.
qz() { "$qzutil" "$@"; }
source "$here/conv_cases.sh"
mkdir -p "$work/cases"
cd "$work/cases" && conv_cases
cd "$work" && rm -rf "$work/cases"

# --check lists every character that would be replaced, as FILE:LINE:COLUMN:
# lines, and a summary; exit status 0 when there is none, 1 otherwise.
check_case() {  # arguments, input bytes (printf), expected status, expected output
  local out status
  out=$(printf "$2" | "$qzutil" conv --check $1 2>&1)
  status=$?
  [ $status -eq "$3" ] && [ "$out" = "$4" ] || fail "check $1 '$2': $status $out"
}
check_case '-f sjis' 'A\x83\x5c\x95\x5c\xb1\x00\x82\xa0Z\r\n' 0 \
  '<stdin>: no characters would be replaced (12 bytes of Shift-JIS)'
check_case '-f sjis' 'ab\x80' 1 $'<stdin>:1:3: byte without a Shift-JIS character (byte offset 2: 80) -> U+0080\n<stdin>: 1 character would be replaced (3 bytes of Shift-JIS)'
check_case '-f sjis' '\xa0x\xfd' 1 $'<stdin>:1:1: byte without a Shift-JIS character (byte offset 0: A0) -> U+F8F0\n<stdin>:1:3: byte without a Shift-JIS character (byte offset 2: FD) -> U+F8F1\n<stdin>: 2 characters would be replaced (3 bytes of Shift-JIS)'
# Lines end at LF (CR LF is one line end, a lone CR is a character); columns
# count characters, a double-byte character as one.
check_case '-f sjis' 'a\r\n\x82\xa0\r\x85\x40\n\n\x81\x20' 1 $'<stdin>:2:3: undefined Shift-JIS pair (byte offset 6: 85 40) -> U+30FB\n<stdin>:4:1: undefined Shift-JIS pair (byte offset 10: 81 20) -> U+30FB\n<stdin>: 2 characters would be replaced (12 bytes of Shift-JIS)'
check_case '-f sjis' 'a\x82' 1 $'<stdin>:1:2: Shift-JIS lead byte without its second byte (byte offset 1: 82) -> U+30FB\n<stdin>: 1 character would be replaced (2 bytes of Shift-JIS)'
check_case '-f sjis' 'a\x82\x00' 1 $'<stdin>:1:2: Shift-JIS lead byte without its second byte (byte offset 1: 82) -> U+30FB\n<stdin>: 1 character would be replaced (3 bytes of Shift-JIS)'
check_case '-f sjis -t sjis' '\x81\x45\xed\x40' 0 '<stdin>: no characters would be replaced (4 bytes of Shift-JIS for Shift-JIS)'
# UTF-8: each maximal ill-formed stretch is one problem; offsets count the BOM.
check_case '-f utf8' '\xef\xbb\xbfab\xc0\xaf' 1 $'<stdin>:1:3: malformed UTF-8 (byte offset 5: C0) -> U+FFFD\n<stdin>:1:4: malformed UTF-8 (byte offset 6: AF) -> U+FFFD\n<stdin>: 2 characters would be replaced (7 bytes of UTF-8)'
check_case '-f utf8' 'x\xe3\x81' 1 $'<stdin>:1:2: malformed UTF-8 (byte offset 1: E3 81) -> U+FFFD\n<stdin>: 1 character would be replaced (3 bytes of UTF-8)'
check_case '-f utf8 -t sjis' '\xe3\x81x' 1 $'<stdin>:1:1: malformed UTF-8 (byte offset 0: E3 81) -> \'?\'\n<stdin>: 1 character would be replaced (3 bytes of UTF-8 for Shift-JIS)'
check_case '-f utf8 -t sjis' '\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80\xe3\x80\x9c' 1 $'<stdin>:1:1: U+00E9 has no exact Shift-JIS form (byte offset 0: C3 A9) -> best fit \'e\'\n<stdin>:1:3: U+1F600 has no Shift-JIS form (byte offset 5: F0 9F 98 80) -> \'??\'\n<stdin>:1:4: U+301C has no Shift-JIS form (byte offset 9: E3 80 9C) -> \'?\'\n<stdin>: 3 characters would be replaced (12 bytes of UTF-8 for Shift-JIS)'
check_case '-f utf8 -t utf16' '\xc3\xa9\xf0\x9f\x98\x80' 0 '<stdin>: no characters would be replaced (6 bytes of UTF-8 for UTF-16LE)'
check_case '-f utf16' 'a\x00\x00\xdc' 1 $'<stdin>:1:2: unpaired UTF-16 surrogate (byte offset 2: 00 DC) -> U+FFFD\n<stdin>: 1 character would be replaced (4 bytes of UTF-16LE)'
check_case '-f utf16 -t sjis' '\x00\xd8a\x00\x3d\xd8\x00\xde' 1 $'<stdin>:1:1: unpaired UTF-16 surrogate (byte offset 0: 00 D8) -> \'?\'\n<stdin>:1:3: U+1F600 has no Shift-JIS form (byte offset 4: 3D D8 00 DE) -> \'??\'\n<stdin>: 2 characters would be replaced (8 bytes of UTF-16LE for Shift-JIS)'
check_case '-f utf16' '\n\x00a\x00b' 1 $'<stdin>:2:2: odd byte at the end of UTF-16 (byte offset 4: 62) -> U+FFFD\n<stdin>: 1 character would be replaced (5 bytes of UTF-16LE)'
check_case '-f utf16' '\xfe\xff\x00A' 2 'qzutil conv: <stdin>: the input starts with a big-endian byte-order mark; only UTF-16LE is read'
# --max-errors limits the lines listed, not the count.
many=$(printf 'x\\x80%.0s' {1..150})
check_case '-f sjis --max-errors 2' "$many" 1 $'<stdin>:1:2: byte without a Shift-JIS character (byte offset 1: 80) -> U+0080\n<stdin>:1:4: byte without a Shift-JIS character (byte offset 3: 80) -> U+0080\n<stdin>: 150 characters would be replaced, 2 listed (300 bytes of Shift-JIS)'
[ "$(printf "$many" | "$qzutil" conv --check -f sjis | grep -c '^<stdin>:1:')" = 100 ] || fail "--max-errors default"
[ "$(printf "$many" | "$qzutil" conv --check -f sjis --max-errors 0 | grep -c '^<stdin>:1:')" = 150 ] || fail "--max-errors 0"
# Lines and columns across chunks: a problem after a megabyte line, one after
# many short lines, and every problem of a file with more of them than one
# chunk keeps.
out=$( { head -c $((chunk + 5)) /dev/zero | tr '\0' A; printf '\x80'; } | "$qzutil" conv --check -f sjis | head -1)
[ "$out" = "<stdin>:1:$((chunk + 6)): byte without a Shift-JIS character (byte offset $((chunk + 5)): 80) -> U+0080" ] ||
  fail "check past a chunk: $out"
out=$( { for _ in $(seq 300000); do printf '\x82\xa0ab\r\n'; done; printf '\x82\xa0\x85\x40'; } | "$qzutil" conv --check -f sjis | head -1)
[ "$out" = "<stdin>:300001:2: undefined Shift-JIS pair (byte offset 1800002: 85 40) -> U+30FB" ] || fail "check after many lines: $out"
out=$(head -c $((3 * chunk)) /dev/zero | tr '\0' '\200' | "$qzutil" conv --check -f sjis --max-errors 0 | tail -2)
[ "$out" = "<stdin>:1:$((3 * chunk)): byte without a Shift-JIS character (byte offset $((3 * chunk - 1)): 80) -> U+0080"$'\n'"<stdin>: $((3 * chunk)) characters would be replaced ($((3 * chunk)) bytes of Shift-JIS)" ] ||
  fail "check of every byte: $out"
# Messages name the file.
expect_text 2 "qzutil conv: cannot open 'missing.txt': No such file or directory" -- conv --check -f sjis missing.txt
expect_text 2 "qzutil conv: read error on '$work': Is a directory" -- conv -f sjis -t utf8 "$work"
expect 2 "*cannot open*" -- conv -f sjis -t utf8 "$work"/tmp/none/x
expect_text 2 "qzutil conv: cannot create '$work/tmp/none/out': No such file or directory" -- conv -f sjis -t utf8 -o "$work/tmp/none/out" mixed.sjis

# --strict stops before the first character that would be replaced; what was
# written before it stays whole, on standard output and in an -o file.
strict_case() {  # arguments, input bytes, expected output (hex), expected message
  local got message status
  printf "$2" >strict.in
  got=$("$qzutil" conv --strict $1 strict.in 2>strict.err | hex_of)
  status=${PIPESTATUS[0]}
  message=$(cat strict.err)
  [ "$status" -eq 1 ] && [ "$got" = "$3" ] && [ "$message" = "$4" ] || fail "strict $1 '$2': $status $got $message"
  "$qzutil" conv --strict $1 -o strict.out strict.in 2>/dev/null
  [ $? -eq 1 ] && [ "$(hex_of <strict.out)" = "$3" ] || fail "strict $1 '$2' -o: $(hex_of <strict.out)"
}
strict_case '-f sjis -t utf8' 'ab\r\n\x82\xa0\x85\x40z' 61620d0ae38182 \
  "qzutil conv: strict.in:2:2: undefined Shift-JIS pair (byte offset 6: 85 40) -> U+30FB; stopped, standard output is incomplete"
strict_case '-f sjis -t utf16' '\x82\xa0\x82' 4230 \
  "qzutil conv: strict.in:1:2: Shift-JIS lead byte without its second byte (byte offset 2: 82) -> U+30FB; stopped, standard output is incomplete"
strict_case '-f utf8 -t sjis' 'caf\xc3\xa9' 636166 \
  "qzutil conv: strict.in:1:4: U+00E9 has no exact Shift-JIS form (byte offset 3: C3 A9) -> best fit 'e'; stopped, standard output is incomplete"
strict_case '-f utf8 -t utf16' '\xe3\x81\x82\xff' 4230 \
  "qzutil conv: strict.in:1:2: malformed UTF-8 (byte offset 3: FF) -> U+FFFD; stopped, standard output is incomplete"
strict_case '-f utf16 -t utf8' 'a\x00\x00\xd8' 61 \
  "qzutil conv: strict.in:1:2: unpaired UTF-16 surrogate (byte offset 2: 00 D8) -> U+FFFD; stopped, standard output is incomplete"
# The stop in a later chunk: everything before it is written.
{ head -c $((2 * chunk + 3)) /dev/zero | tr '\0' A; printf '\n\x80rest'; } >strict.in
"$qzutil" conv --strict -f sjis -t utf8 -o strict.out strict.in 2>/dev/null
cmp -s strict.out <(head -c $((2 * chunk + 4)) strict.in) || fail "strict in a later chunk"
[ "$("$qzutil" conv --strict -f sjis -t utf8 mixed.sjis | hex_of)" = "$(hex_of <mixed.utf8)" ] || fail "strict on good input"

# --eol, short options, several inputs, -o.
eol_case() {  # from, to, eol, input, expected output (hex)
  local got
  got=$(printf "$4" | "$qzutil" conv -f "$1" -t "$2" --eol "$3" | hex_of)
  [ "$got" = "$5" ] || fail "eol $1 $2 $3 '$4': $got"
}
eol_case sjis utf8 lf 'a\r\nb\rc\n\r\n' 610a620d630a0a
eol_case sjis utf8 crlf 'a\r\nb\rc\n\n' 610d0a620d630d0a0d0a
eol_case utf8 sjis keep 'a\r\nb\n' 610d0a620a
eol_case utf8 utf16 crlf 'a\n' 61000d000a00
eol_case utf16 utf8 lf 'a\x00\r\x00\n\x00\r\x00' 610a0d
eol_case sjis sjis crlf '\x83\x5c\n' 835c0d0a
# CR LF split by the chunk edge of a long line stays one line end.
{ head -c $((chunk - 1)) /dev/zero | tr '\0' A; printf '\r\nB\r\n'; } >eol.in
[ "$("$qzutil" conv -f sjis -t utf8 --eol lf eol.in | tail -c 3 | hex_of)" = 0a420a ] || fail "eol at a chunk edge"
[ "$("$qzutil" conv -f sjis -t utf8 --eol lf eol.in | wc -c)" = $((chunk + 2)) ] || fail "eol at a chunk edge, size"
printf 'one\n' >one.txt
printf '\xef\xbb\xbftwo\n' >two.txt
[ "$("$qzutil" conv -f utf8 -t utf16 one.txt - two.txt <mixed.utf8 | "$qzutil" conv -f utf16 -t utf8 | hex_of)" = \
  "$(cat one.txt mixed.utf8 | hex_of)74776f0a" ] || fail "several inputs"
"$qzutil" conv --from=utf8 --to=sjis --output=out.sjis mixed.utf8 && cmp -s out.sjis mixed.sjis || fail "--output"
"$qzutil" conv -futf8 -tsjis -o out2.sjis mixed.utf8 && cmp -s out2.sjis mixed.sjis || fail "-fVALUE"
expect 2 '*--check and --strict exclude each other*' -- conv --check --strict -f sjis
expect 2 '*--max-errors belongs to --check*' -- conv -f sjis -t utf8 --max-errors 3
expect 2 '*--max-errors takes a number*' -- conv --check -f sjis --max-errors many
expect 2 "*unknown --eol 'cr'*" -- conv -f sjis -t utf8 --eol cr
expect 2 '*no --output or --eol*' -- conv --check -f sjis -o x
expect 2 '*option -f needs a value*' -- conv -t utf8 -f
[ "$("$qzutil" help conv)" = "$("$qzutil" conv --help)" ] || fail "help conv"
expect 2 "qzutil: unknown command 'nope'*" -- help nope

# --- journal ---------------------------------------------------------------
QZ_JOURNAL_PATH="$work/logs/deep" expect 0 '' -- journal 2011/app.log 'first'
QZ_JOURNAL_PATH="$work/logs/deep" expect 0 '' -- journal 2011/app.log 'ソ表' --sep .
lines=$("$qzutil" conv --from sjis --to utf8 "$work/logs/deep/2011/app.log")
[[ "$lines" == [0-9][0-9][0-9][0-9]/[0-1][0-9]/[0-3][0-9]\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\ \>\ first$'\r\n'[0-9][0-9][0-9][0-9].[0-1][0-9].[0-3][0-9]\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\ \>\ ソ表$'\r' ]] ||
  fail "journal lines: $lines"
expect 0 '' -- journal plain.log 'in TEMP'
[ -f "$work/tmp/plain.log" ] || fail "journal without QZ_JOURNAL_PATH is not in TEMP"
expect 0 '' -- journal wide.log 'x' --utf16
expect 0 '' -- journal wide.log 'y' --utf16
[ "$(head -c 2 "$work/tmp/wide.log" | hex_of)" = fffe ] || fail "UTF-16 journal without FF FE"
[ "$(grep -c . <("$qzutil" conv --from utf16 --to utf8 "$work/tmp/wide.log"))" = 2 ] || fail "UTF-16 journal lines"
[ "$(tail -c 4 "$work/tmp/wide.log" | hex_of)" = 0d000a00 ] || fail "UTF-16 journal line end"
touch "$work/blocker"
QZ_JOURNAL_PATH="$work/blocker" expect 2 '*could not append to the journal*' -- journal app.log x

# --- status channel ----------------------------------------------------------
mkdir -p "$work/channel"
ch=(--folder "$work/channel")
expect 0 '' -- status set job.sts 'ソ表 RUN' "${ch[@]}"
[ "$(hex_of <"$work/channel/job.sts")" = 835c955c2052554e ] || fail "status file is not the Shift-JIS value"
expect 0 'ソ表 RUN' -- status get job.sts "${ch[@]}"
expect 0 '' -- status wait job.sts 'ソ表 RUN' --timeout 0 "${ch[@]}"
expect 1 "*timed out waiting for 'DONE'*" -- status wait job.sts DONE --timeout 200 "${ch[@]}"
# A waiting script sees a value that another process writes, also after a
# different value first.
"$qzutil" status wait job.sts DONE --timeout 10000 "${ch[@]}" &
waiter=$!
sleep 0.3
"$qzutil" status set job.sts BUSY "${ch[@]}"
sleep 0.3
"$qzutil" status set job.sts DONE "${ch[@]}"
wait $waiter || fail "status wait did not see DONE (exit status $?)"
expect 0 '' -- status set job.sts '' "${ch[@]}"
expect 0 '' -- status get job.sts "${ch[@]}"
long=$(printf 'v%.0s' {1..10000})
expect 0 '' -- status set job.sts "$long" "${ch[@]}"
[ "$("$qzutil" status get job.sts "${ch[@]}")" = "$long" ] || fail "a long value does not come back whole"
expect 0 '' -- status end job.sts "${ch[@]}"
[ ! -e "$work/channel/job.sts" ] || fail "status end left the file"
# end --wait returns once the other side has closed the channel.
expect 0 '' -- status set other.sts x "${ch[@]}"
"$qzutil" status wait other.sts never --timeout 1500 "${ch[@]}" &
holder=$!
for _ in $(seq 100); do  # until the other side has the channel open
  ls -l /proc/$holder/fd 2>/dev/null | grep -q other.sts && break
  sleep 0.05
done
start=$(date +%s%N)
expect 0 '' -- status end other.sts --wait "${ch[@]}"
elapsed=$((($(date +%s%N) - start) / 1000000))
wait $holder
[ ! -e "$work/channel/other.sts" ] || fail "status end --wait left the file"
[ $elapsed -ge 300 ] || fail "status end --wait returned after $elapsed ms, before the other side closed"
expect 0 '' -- status set in-temp.sts x
[ -f "$work/tmp/in-temp.sts" ] || fail "status channel without --folder is not in TEMP"
expect 2 "*cannot open the status channel 'x.sts' in '$work/none'*" -- status set x.sts v --folder "$work/none"
# get reports a missing channel and creates nothing.
expect 1 "qzutil status: no status channel 'gone.sts' in '$work/channel'" -- status get gone.sts "${ch[@]}"
[ ! -e "$work/channel/gone.sts" ] || fail "status get created the channel"
expect 1 "qzutil status: no status channel 'gone.sts' in '$work/tmp'" -- status get gone.sts
# The default folder: TEMP under any case of its name, else TMPDIR.
mkdir -p "$work/temp-mixed" "$work/tmpdir-only"
env -u TEMP Temp="$work/temp-mixed" "$qzutil" status set mixed.sts x || fail "status with Temp"
[ -f "$work/temp-mixed/mixed.sts" ] || fail "status channel not in the folder named by Temp"
env -u TEMP TMPDIR="$work/tmpdir-only" "$qzutil" status set fallback.sts x || fail "status with TMPDIR"
[ -f "$work/tmpdir-only/fallback.sts" ] || fail "status channel not in TMPDIR without TEMP"
env -u TEMP TMPDIR="$work/tmpdir-only" "$qzutil" journal fallback.log x || fail "journal with TMPDIR"
[ -f "$work/tmpdir-only/fallback.log" ] || fail "journal not in TMPDIR without TEMP"

# --- demo ----------------------------------------------------------------------
out=$("$qzutil" demo 2>&1) || fail "demo failed: $out"
[[ "$out" == *"demo.sts is gone"*"removed $work/tmp/qzutil-demo-"* ]] || fail "demo printed: $out"
[ -z "$(ls "$work/tmp" | grep qzutil-demo)" ] || fail "demo left its folder"

if [ $failures -eq 0 ]; then echo "all qzutil command checks passed"; else echo "$failures checks FAILED"; fi
[ $failures -eq 0 ]
