#!/usr/bin/env bash
# Builds the three Debian packages from a fresh build of the source tree with
# the README's commands (Debian's hardening flags included), checks their
# control data and contents, extracts them into a scratch root with
# dpkg-deb -x, builds and runs the consumer against that root, and runs lintian
# on each package.
#
#   package_test.sh SOURCE_DIR CONSUMER_DIR
set -euo pipefail
source_dir=$1
consumer=$2
version=$(sed -n 's/^#define QZUTIL_VERSION "\([^"]*\)".*/\1/p' "$source_dir/include/qzutil.h")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg --print-architecture)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAILED: $1 is missing: install the Debian package $2"; exit 1; }; }
need dpkg-shlibdeps dpkg-dev
need lintian lintian
need fakeroot fakeroot

# The packages, by the ```sh commands of the README's section "Debian
# packages" (the sudo lines left out), run by one bash in the source folder
# with the README's build folder build/deb moved into the scratch folder.
build=$scratch/build
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
awk '
  /^## / { in_section = ($0 == "## Debian packages") }
  in_section && /^```sh$/ { in_block = 1; next }
  in_block && /^```$/ { in_block = 0; next }
  in_block && !/^sudo / && !/^  \.\/build\/deb\// { print }
' "$source_dir/README.md" | sed "s|build/deb|$build|g" >"$scratch/commands.sh"
grep -q 'cpack -G DEB' "$scratch/commands.sh" || { cat "$scratch/commands.sh"; echo "FAILED: no package commands in the README"; exit 1; }
(cd "$source_dir" && bash -euo pipefail "$scratch/commands.sh") >"$scratch/log" 2>&1 ||
  { cat "$scratch/commands.sh" "$scratch/log"; echo "FAILED: the README's package commands"; exit 1; }

runtime=$build/libqzutil1_${version}_$arch.deb
dev=$build/libqzutil-dev_${version}_$arch.deb
command=$build/qzutil_${version}_$arch.deb
for deb in "$runtime" "$dev" "$command"; do
  [ -f "$deb" ] || { ls "$build"/*.deb; echo "FAILED: $(basename "$deb") was not made"; exit 1; }
done

field() { dpkg-deb -f "$1" "$2"; }
# Control data: names, maintainer, dependencies (the external ones computed).
for deb in "$runtime" "$dev" "$command"; do
  [ "$(field "$deb" Maintainer)" = "The Qzutil authors <maintainers@qzutil.example>" ] ||
    fail "$(basename "$deb"): maintainer is '$(field "$deb" Maintainer)'"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version '$(field "$deb" Version)'"
done
[[ "$(field "$runtime" Depends)" == *libc6* && "$(field "$runtime" Depends)" == *libstdc++6* ]] ||
  fail "libqzutil1 does not depend on libc6 and libstdc++6: '$(field "$runtime" Depends)'"
for deb in "$dev" "$command"; do
  [[ ", $(field "$deb" Depends)," == *", libqzutil1 (= $version),"* ]] ||
    fail "$(basename "$deb") does not depend on libqzutil1 (= $version): '$(field "$deb" Depends)'"
done
[[ "$(field "$command" Depends)" == *libc6* ]] || fail "qzutil has no computed dependency on libc6"

# Contents.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_files() {  # deb, paths...
  local deb=$1 listing; shift
  listing=$(contents "$deb")
  for path in "$@"; do
    grep -qx -- "$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
  done
}
lib=/usr/lib/$multiarch
expect_files "$runtime" "$lib/libqzutil.so.1.0.0" "$lib/libqzutil.so.1" \
  /usr/share/doc/libqzutil1/copyright /usr/share/doc/libqzutil1/changelog.gz
expect_files "$dev" /usr/include/qzutil.h "$lib/libqzutil.so" "$lib/pkgconfig/qzutil.pc" \
  "$lib/cmake/Qzutil/QzutilConfig.cmake" /usr/share/doc/libqzutil-dev/copyright /usr/share/doc/libqzutil-dev/changelog.gz
expect_files "$command" /usr/bin/qzutil /usr/share/man/man1/qzutil.1.gz \
  /usr/share/doc/qzutil/copyright /usr/share/doc/qzutil/changelog.gz
# The reference is packaged when doxygen made it.
if command -v doxygen >/dev/null; then
  expect_files "$dev" /usr/share/doc/libqzutil-dev/html/index.html
fi
if contents "$runtime" | grep -q 'libqzutil\.so$'; then fail "libqzutil1 holds the development link libqzutil.so"; fi

# Extracted into a scratch root: stripped binaries, a consumer built and run.
root=$scratch/root
for deb in "$runtime" "$dev" "$command"; do dpkg-deb -x "$deb" "$root"; done
for binary in "$root$lib/libqzutil.so.1.0.0" "$root/usr/bin/qzutil"; do
  if readelf -S "$binary" | grep -qE '\.(debug_info|symtab)'; then fail "$binary is not stripped"; fi
done
if readelf -d "$root/usr/bin/qzutil" | grep -qE 'RPATH|RUNPATH'; then fail "the packaged command carries an rpath"; fi
export LD_LIBRARY_PATH=$root$lib
[ "$("$root/usr/bin/qzutil" --version)" = "qzutil $version" ] || fail "the packaged command does not run"
zcat "$root/usr/share/man/man1/qzutil.1.gz" | grep -q '^\.TH QZUTIL 1' || fail "the packaged manual page is not a section 1 page"
export PKG_CONFIG_PATH=$root$lib/pkgconfig
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror "$consumer/consumer.c" -o "$scratch/consumer-pkgconfig" $(pkg-config --cflags --libs qzutil) ||
  fail "the consumer does not build against the extracted packages with pkg-config"
"$scratch/consumer-pkgconfig" || fail "the consumer built with pkg-config does not run"
cmake -S "$consumer" -B "$scratch/consumer-build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$root/usr" >"$scratch/consumer.log" 2>&1 &&
  cmake --build "$scratch/consumer-build" >>"$scratch/consumer.log" 2>&1 ||
  { cat "$scratch/consumer.log"; fail "the consumer does not build against the extracted packages with find_package"; }
"$scratch/consumer-build/consumer" || fail "the consumer built with find_package does not run"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH

# lintian: no errors; its warnings and notes are shown.
for deb in "$runtime" "$dev" "$command"; do
  echo "lintian $(basename "$deb"):"
  if ! lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1; then
    fail "lintian reports errors for $(basename "$deb")"
  fi
  sed 's/^/  /' "$scratch/lintian"
  if grep -q 'hardening-no-' "$scratch/lintian"; then fail "$(basename "$deb") is built without Debian's hardening flags"; fi
done

[ $failures -eq 0 ] && echo "package test passed"
exit $((failures > 0))
