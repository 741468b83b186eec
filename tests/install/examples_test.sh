#!/usr/bin/env bash
# Builds the examples with their Makefile against the build installed in a
# scratch prefix (found by pkg-config), runs them and compares what they print
# with examples/expected.
#
#   examples_test.sh BUILD_DIR EXAMPLES_DIR
set -uo pipefail
build=$1
examples=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }
pc=$(find "$scratch/usr" -name qzutil.pc | head -n 1)
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir qzutil)
cp -r "$examples" "$scratch/examples"
make -C "$scratch/examples" LDFLAGS="-Wl,-rpath,$libdir" CFLAGS="-O2 -Wall -Wextra -Werror" >"$scratch/make.log" 2>&1 ||
  { cat "$scratch/make.log"; echo "FAILED: the examples do not build"; exit 1; }
cd "$scratch/examples" || exit 1

compare() {  # name, expected file, actual output
  if ! diff -u "$2" - <<<"$3" >"$scratch/diff"; then
    fail "$1 prints other than $(basename "$2"):"
    cat "$scratch/diff"
  fi
}

compare csv_report "$examples/expected/csv_report.txt" "$(./csv_report sales.csv)"
compare journal_logger "$examples/expected/journal_logger.txt" "$(QZ_JOURNAL_PATH="$scratch/logs" ./journal_logger)"
# Two processes: the waiting side first, the answer a moment later.
mkdir -p "$scratch/channel"
timeout 30 ./status_pass wait job.sts "$scratch/channel" >"$scratch/wait.txt" 2>&1 &
waiter=$!
sleep 0.2
answer=$(timeout 30 ./status_pass answer job.sts "$scratch/channel" 2>&1) || fail "status_pass answer exits with $?"
wait $waiter || fail "status_pass wait exits with $?"
compare "status_pass answer" "$examples/expected/status_pass_answer.txt" "$answer"
compare "status_pass wait" "$examples/expected/status_pass_wait.txt" "$(cat "$scratch/wait.txt")"
[ -z "$(ls -A "$scratch/channel")" ] || fail "the status channel's file is left behind: $(ls -A "$scratch/channel")"

[ $failures -eq 0 ] && echo "examples passed"
exit $((failures > 0))
