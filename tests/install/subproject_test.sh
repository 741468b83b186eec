#!/usr/bin/env bash
# Qzutil as a part of another project's tree: its tests and benchmarks stay
# off unless asked for, and the consumer builds and runs against the library.
#
#   subproject_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-subproject.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$here/subproject" -B "$scratch/build" "${generator[@]}" -DQZUTIL_SOURCE_DIR="$source_dir" \
  >"$scratch/log" 2>&1 || { cat "$scratch/log"; echo "FAILED: configure"; exit 1; }
grep -q "QZUTIL_BUILD_TESTS not set: OFF" "$scratch/log" || { cat "$scratch/log"; echo "FAILED: the tests are not off by default"; exit 1; }
grep -q "QZUTIL_BUILD_BENCH not set: OFF" "$scratch/log" || { cat "$scratch/log"; echo "FAILED: the benchmarks are not off by default"; exit 1; }
cmake --build "$scratch/build" --target consumer >>"$scratch/log" 2>&1 || { cat "$scratch/log"; echo "FAILED: build"; exit 1; }
"$scratch/build/consumer" || { echo "FAILED: the consumer does not run"; exit 1; }
echo "subproject build passed"
