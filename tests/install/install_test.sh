#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds and runs a small consumer
# program against the installed tree, once through pkg-config and once through
# find_package(Qzutil).
#
#   install_test.sh BUILD_DIR CONSUMER_DIR C_COMPILER [C_FLAGS [C_LIBS]]
#
# C_LIBS are added at the end of the consumer's link (the sanitizer build
# needs some).
set -euo pipefail
build=$1
consumer=$2
cc=$3
cflags=${4:-}
clibs=${5:-}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix/usr" >"$prefix/install.log" || { cat "$prefix/install.log"; fail "cmake --install"; }
root=$prefix/usr

# The installed tree.
pc=$(find "$root" -name qzutil.pc | head -n 1)
[ -n "$pc" ] || fail "no qzutil.pc installed"
libdir=$(dirname "$(dirname "$pc")")
for f in include/qzutil.h bin/qzutil; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -f "$libdir/libqzutil.so.1.0.0" ] || fail "libqzutil.so.1.0.0 is not installed"
[ "$(readlink "$libdir/libqzutil.so.1")" = libqzutil.so.1.0.0 ] || fail "libqzutil.so.1 is not a link to libqzutil.so.1.0.0"
[ "$(readlink "$libdir/libqzutil.so")" = libqzutil.so.1 ] || fail "libqzutil.so is not a link to libqzutil.so.1"
[ -f "$libdir/cmake/Qzutil/QzutilConfig.cmake" ] || fail "QzutilConfig.cmake is not installed"
[ -f "$libdir/cmake/Qzutil/QzutilConfigVersion.cmake" ] || fail "QzutilConfigVersion.cmake is not installed"
echo "installed tree complete in $root"

# The installed command finds the installed library by itself.
version=$(env -u LD_LIBRARY_PATH "$root/bin/qzutil" --version) || fail "installed qzutil does not run"
echo "installed command: $version"
converted=$(printf '\x93\xfa\x96\x7b' | "$root/bin/qzutil" conv --from sjis --to utf8) ||
  fail "installed qzutil conv fails"
[ "$converted" = '日本' ] || fail "installed qzutil conv gives '$converted'"

# pkg-config.
export PKG_CONFIG_PATH=$(dirname "$pc")
pkg-config --exists qzutil || fail "pkg-config does not find qzutil"
[ "$(pkg-config --variable=libdir qzutil)" -ef "$libdir" ] || fail "pkg-config libdir is not the installed one"
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -std=c11 -Wall -Werror "$consumer/consumer.c" -o "$prefix/consumer-pkgconfig" \
  $(pkg-config --cflags --libs qzutil) -Wl,-rpath,"$(pkg-config --variable=libdir qzutil)" $clibs ||
  fail "the consumer does not build with pkg-config"
"$prefix/consumer-pkgconfig" || fail "the consumer built with pkg-config does not run"

# find_package.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$consumer" -B "$prefix/consumer-build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$root" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_C_STANDARD_LIBRARIES="$clibs" \
  >"$prefix/consumer.log" 2>&1 ||
  { cat "$prefix/consumer.log"; fail "the consumer project does not configure with find_package(Qzutil)"; }
cmake --build "$prefix/consumer-build" >>"$prefix/consumer.log" 2>&1 ||
  { cat "$prefix/consumer.log"; fail "the consumer project does not build"; }
"$prefix/consumer-build/consumer" || fail "the consumer built with find_package does not run"
echo "install test passed"
