#!/usr/bin/env bash
# Builds the library and runs the example: a Shift-JIS sample converted to
# UTF-16 and back, and the number of functions the library exports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target qzutil convert_sample
./build/native/bin/convert_sample
echo "libqzutil.so.1 exports $(nm -D --defined-only build/native/libqzutil.so.1 | grep -c ' T QZ_') functions"
