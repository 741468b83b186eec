#!/usr/bin/env bash
# The qzutil subcommands at their edges: help and usage errors of every
# subcommand, conversions across chunk boundaries, the --check offsets, and the
# journal and status channel between processes.
#
#   cli_test.sh QZUTIL
set -uo pipefail
export LC_ALL=C
qzutil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
expect 2 "*unexpected argument 'b'*" -- conv --from sjis --to utf8 a b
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

# Chunks of a megabyte are cut between characters only: a character placed at
# every offset around the cut converts as it does on its own.
chunk=1048576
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

# --check reports the first offset that is not a defined character.
expect 0 'valid Shift-JIS: 12 bytes, every character defined' -- conv --check --from sjis mixed.sjis
expect 0 'valid UTF-8: 17 bytes, every character defined' -- conv --check --from utf8 mixed.utf8
expect 0 'valid UTF-16LE: 18 bytes, every character defined' -- conv --check --from utf16 mixed.utf16
check_case() {  # encoding, input bytes, expected output
  local out status
  out=$(printf "$2" | "$qzutil" conv --check --from "$1")
  status=$?
  [ $status -eq 1 ] && [ "$out" = "$3" ] || fail "check $1 '$2': $status $out"
}
check_case sjis 'ab\x80' 'offset 2: byte 0x80 is not a character of code page 932'
check_case sjis '\xa0' 'offset 0: byte 0xA0 is not a character of code page 932'
check_case sjis 'x\xfd' 'offset 1: byte 0xFD is not a character of code page 932'
check_case sjis '\x82\xa0\x85\x40' 'offset 2: 0x85 0x40 is not a character of code page 932'
check_case sjis 'a\x81\x20' 'offset 1: 0x81 0x20 is not a character of code page 932'
check_case sjis 'a\x82' 'offset 1: lead byte 0x82 without its second byte'
check_case sjis 'a\x82\x00' 'offset 1: lead byte 0x82 without its second byte'
check_case utf8 '\xef\xbb\xbfab\xc0\xaf' 'offset 5: malformed UTF-8 (byte 0xC0)'
check_case utf8 '\xed\xa0\x80' 'offset 0: malformed UTF-8 (byte 0xED)'
check_case utf8 '\xf4\x90\x80\x80' 'offset 0: malformed UTF-8 (byte 0xF4)'
check_case utf16 'a\x00\x00\xdc' 'offset 2: low surrogate without a high surrogate before it'
check_case utf16 '\x00\xd8a\x00' 'offset 0: high surrogate without its low surrogate'
check_case utf16 'a\x00b' 'offset 2: odd byte at the end of UTF-16 input'
out=$( { head -c $((chunk + 5)) /dev/zero | tr '\0' A; printf '\x80'; } | "$qzutil" conv --check --from sjis)
[ "$out" = "offset $((chunk + 5)): byte 0x80 is not a character of code page 932" ] || fail "check offset past a chunk: $out"
expect 2 "*cannot open 'missing.txt': No such file or directory" -- conv --check --from sjis missing.txt
expect 2 "*cannot open*" -- conv --from sjis --to utf8 "$work"/tmp/none/x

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
expect 2 "*cannot open the status channel 'x.sts' in '$work/none'*" -- status get x.sts --folder "$work/none"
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
