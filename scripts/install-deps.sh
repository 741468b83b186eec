#!/usr/bin/env bash
# Installs, on Debian 12, whatever the build and the tests need and is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev googletest libbenchmark-dev libicu-dev
          clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64
          doxygen groff lintian dpkg-dev fakeroot file llvm lld)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
