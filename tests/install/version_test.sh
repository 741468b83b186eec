#!/usr/bin/env bash
# The version has one value everywhere: the header's macros, the project's
# version and `qzutil --version`; a header whose macros drift fails the check.
#
#   version_test.sh HEADER PROJECT_VERSION QZUTIL
set -uo pipefail
header=$1
version=$2
qzutil=$3
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-version.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

check() {  # header file, expected: pass or fail
  if cmake -DHEADER="$1" -DVERSION="$version" -P "$here/check_version.cmake" >"$scratch/out" 2>&1; then
    result=pass
  else
    result=fail
  fi
  [ "$result" = "$2" ] || { fail "$(basename "$1"): the check should $2"; cat "$scratch/out"; }
}

check "$header" pass
# Each macro drifting alone is caught.
n=0
for edit in 's/^#define QZUTIL_VERSION_MAJOR .*/#define QZUTIL_VERSION_MAJOR 9/' \
            's/^#define QZUTIL_VERSION_MINOR .*/#define QZUTIL_VERSION_MINOR 9/' \
            's/^#define QZUTIL_VERSION_PATCH .*/#define QZUTIL_VERSION_PATCH 9/' \
            's/^#define QZUTIL_VERSION "[^"]*"/#define QZUTIL_VERSION "9.9.9"/'; do
  n=$((n + 1))
  sed -e "$edit" "$header" >"$scratch/drift$n.h"
  cmp -s "$header" "$scratch/drift$n.h" && fail "edit $n changed nothing: $edit"
  check "$scratch/drift$n.h" fail
done

printed=$("$qzutil" --version) || fail "qzutil --version exits with $?"
[ "$printed" = "qzutil $version" ] || fail "qzutil --version prints '$printed', not 'qzutil $version'"

[ $failures -eq 0 ] && echo "version checks passed"
exit $((failures > 0))
