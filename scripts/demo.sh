#!/usr/bin/env bash
# Installs whatever is missing, builds the library and the qzutil command, and
# runs `qzutil demo`: a Shift-JIS sample converted, a journal written and read,
# and a value passed between two processes through a status channel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target qzutil_cli
./build/native/bin/qzutil demo
echo "libqzutil.so.1 exports $(nm -D --defined-only build/native/libqzutil.so.1 | grep -c ' T QZ_') functions;" \
     "the command is build/native/bin/qzutil ('qzutil --help')"
