#!/usr/bin/env bash
# Builds and runs every test: native, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
status=0

run_leg() {  # name, then cmake options
  local name=$1; shift
  echo "=== $name ==="
  cmake -S . -B "build/$name" -G Ninja "$@" >"build/$name.configure.log" 2>&1 ||
    { cat "build/$name.configure.log"; return 1; }
  cmake --build "build/$name" -j "$jobs" || return 1
  if [ "$name" = windows ]; then  # create the private Wine prefix once, before tests run in parallel
    WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  fi
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs" || return 1
}

mkdir -p build
run_leg native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZUTIL_BUILD_TESTS=ON || status=1
run_leg sanitize -DCMAKE_BUILD_TYPE=Debug -DQZUTIL_BUILD_TESTS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  "-DCMAKE_C_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all" -DQZUTIL_BUILD_BENCH=OFF || status=1
# Each fuzz target for a bounded time (fuzz/CMakeLists.txt); only a failure prints its report.
run_leg fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQZUTIL_BUILD_FUZZ=ON \
  -DQZUTIL_BUILD_TESTS=OFF -DQZUTIL_BUILD_BENCH=OFF || status=1
run_leg windows -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZUTIL_BUILD_TESTS=ON -DQZUTIL_MSVC_IMPORT_LIBRARY=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake || status=1
# The Windows backend against the Universal CRT's headers, where FILE is opaque:
# compiled only (the build links msvcrt), so that no private runtime field creeps in.
echo "=== windows-ucrt (compile only) ==="
{ cmake -S . -B build/windows-ucrt -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_CXX_FLAGS=-D__MSVCRT_VERSION__=0x1400 -DQZUTIL_BUILD_TESTS=OFF -DQZUTIL_BUILD_BENCH=OFF \
    >build/windows-ucrt.configure.log 2>&1 || { cat build/windows-ucrt.configure.log; false; }; } &&
  cmake --build build/windows-ucrt -j "$jobs" --target qz_platform || status=1
# Stop the Wine server of this build's private prefix.
WINEPREFIX="$PWD/build/windows/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true

if [ $status -eq 0 ]; then echo "all test legs passed"; else echo "some test legs FAILED"; fi
exit $status
