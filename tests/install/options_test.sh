#!/usr/bin/env bash
# The optional parts of the build: asked for explicitly without their
# dependency, the configuration stops and names the Debian package to install;
# left unset without it, they are simply off.
#
#   options_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-options.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# name, expected outcome (stops or passes), expected text in the output, cmake options...
check() {
  local name=$1 outcome=$2 text=$3; shift 3
  local result=passes
  cmake -S "$source_dir" -B "$scratch/$name" "${generator[@]}" "$@" >"$scratch/$name.log" 2>&1 || result=stops
  [ "$result" = "$outcome" ] || { fail "$name: the configuration $result"; cat "$scratch/$name.log"; return; }
  # CMake wraps its messages: compare with the lines joined.
  tr -s ' \n' '  ' <"$scratch/$name.log" | grep -qF -- "$text" || { fail "$name: the output does not say '$text'"; cat "$scratch/$name.log"; }
}

check tests-on-without-gtest stops "install the Debian package libgtest-dev" \
  -DQZUTIL_BUILD_TESTS=ON -DQZUTIL_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
check bench-on-without-benchmark stops "install the Debian packages libbenchmark-dev and libicu-dev" \
  -DQZUTIL_BUILD_TESTS=OFF -DQZUTIL_BUILD_BENCH=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE
check unset-without-dependencies passes "QZUTIL_BUILD_TESTS not set: OFF" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE
check unset-without-dependencies-bench passes "QZUTIL_BUILD_BENCH not set: OFF" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE

[ $failures -eq 0 ] && echo "option checks passed"
exit $((failures > 0))
