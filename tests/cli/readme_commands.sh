#!/usr/bin/env bash
# Runs every example of the README as a new user would and compares what it
# prints with what the README shows.
#
#   readme_commands.sh QZUTIL README
#
# ```console blocks: each line "$ COMMAND" is run by bash in a scratch folder
# (a line ending in a backslash continues on the next one), with the folder of
# QZUTIL first on PATH and TEMP and TMPDIR pointing into the scratch folder; the
# lines up to the next command are its expected output, standard output and
# standard error together. "..." in an expected line stands for any text. A
# command must exit with 0: examples that show another exit status end in
# `; echo "exit status: $?"`.
#
# ```sh blocks (set-up, building, installing) are not run here: the install
# test runs those steps; a script they name must exist.
#
# ```c blocks: the body of a main function, compiled against the library with
# QZ_CC, QZ_CFLAGS, QZ_INCLUDE_DIR, QZ_LIBRARY and QZ_C_LIBS (from the
# environment), and run;
# a ```text block right after it holds the expected output.
set -uo pipefail
export LC_ALL=C
qzutil=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
readme=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/tmp" "$work/c"
failures=0
examples=0

# The glob pattern for an expected text: "..." matches anything, every other
# character itself.
pattern_of() {
  printf '%s' "$1" | sed -e 's/\.\.\./\x01/g' -e 's/[^[:alnum:] \x01]/\\&/g' -e 's/\x01/*/g'
}

report() {  # title, expected, actual
  echo "FAILED: $1"
  echo "--- expected"
  printf '%s\n' "$2"
  echo "--- actual"
  printf '%s\n' "$3"
  echo "---"
  failures=$((failures + 1))
}

run_command() {  # command, expected output
  local command=$1 expected=$2 actual status
  examples=$((examples + 1))
  actual=$(cd "$work/run" && env -u QZ_JOURNAL_PATH PATH="$(dirname "$qzutil"):$PATH" \
             TEMP="$work/tmp" TMPDIR="$work/tmp" HOME="$work" timeout 60 bash -c "$command" 2>&1)
  status=$?
  if [ $status -ne 0 ]; then
    report "\$ $command (exit status $status)" "$expected" "$actual"
  elif [[ "$actual" != $(pattern_of "$expected") ]]; then
    report "\$ $command" "$expected" "$actual"
  fi
}

run_c_example() {  # source body, expected output, number
  local body=$1 expected=$2 n=$3 actual status
  examples=$((examples + 1))
  if [ -z "${QZ_CC:-}" ]; then
    echo "skipped C example $n: QZ_CC not set"
    return
  fi
  {
    printf '#include <stdio.h>\n#include <string.h>\n#include "qzutil.h"\n\nint main(void) {\n'
    printf '%s\n' "$body"
    printf '  return 0;\n}\n'
  } >"$work/c/example$n.c"
  # shellcheck disable=SC2086
  if ! actual=$($QZ_CC ${QZ_CFLAGS:-} -std=c11 -Wall -Werror -I"$QZ_INCLUDE_DIR" \
                  "$work/c/example$n.c" -o "$work/c/example$n" "$QZ_LIBRARY" \
                  -Wl,-rpath,"$(dirname "$QZ_LIBRARY")" ${QZ_C_LIBS:-} 2>&1); then
    report "C example $n does not compile" "" "$actual"
    return
  fi
  actual=$(cd "$work/run" && TEMP="$work/tmp" TMPDIR="$work/tmp" timeout 60 "$work/c/example$n" 2>&1)
  status=$?
  if [ $status -ne 0 ]; then
    report "C example $n (exit status $status)" "$expected" "$actual"
  elif [[ "$actual" != $(pattern_of "$expected") ]]; then
    report "C example $n" "$expected" "$actual"
  fi
}

block=""          # the kind of block we are in: console, c, text, other or ""
command=""        # the command being collected
expected=""       # its expected output
c_body=""         # the C example being collected
c_pending=""      # a C example waiting for a possible text block
c_count=0
continuing=0

flush_command() {
  if [ -n "$command" ]; then run_command "$command" "$expected"; fi
  command=""
  expected=""
}

flush_c() {  # runs a pending C example, with the given expected output
  if [ -n "$c_pending" ]; then
    c_count=$((c_count + 1))
    run_c_example "$c_pending" "$1" "$c_count"
  fi
  c_pending=""
}

text_body=""
while IFS= read -r line || [ -n "$line" ]; do
  if [ -z "$block" ]; then
    case "$line" in
      '```console') block=console ;;
      '```c') flush_c ""; block=c; c_body="" ;;
      '```text') block=text; text_body="" ;;
      '```sh') flush_c ""; block=sh ;;
      '```'*) flush_c ""; block=other ;;
      '') ;;
      *) flush_c "" ;;
    esac
    continue
  fi
  if [ "$line" = '```' ]; then
    case "$block" in
      console) flush_command ;;
      c) c_pending=$c_body ;;
      text) flush_c "$text_body" ;;
    esac
    block=""
    continue
  fi
  case "$block" in
    console)
      if [ $continuing -eq 1 ]; then
        command+=$'\n'"$line"
      elif [[ "$line" == '$ '* ]]; then
        flush_command
        command=${line#\$ }
      elif [ -n "$expected" ]; then
        expected+=$'\n'"$line"
      else
        expected=$line
      fi
      if [[ "$line" == *'\' && -n "$command" && ( $continuing -eq 1 || "$line" == '$ '* ) ]]; then
        continuing=1
      else
        continuing=0
      fi
      ;;
    c) c_body+="$line"$'\n' ;;
    sh)
      if [[ "$line" =~ ^bash\ (scripts/[^ ]+) ]] && [ ! -f "$(dirname "$readme")/${BASH_REMATCH[1]}" ]; then
        report "the README names ${BASH_REMATCH[1]}, which does not exist" "" ""
      fi
      ;;
    text) if [ -n "$text_body" ]; then text_body+=$'\n'"$line"; else text_body=$line; fi ;;
  esac
done <"$readme"
flush_c ""

echo "$examples README examples run, $failures failed"
[ $failures -eq 0 ] && [ $examples -gt 0 ]
