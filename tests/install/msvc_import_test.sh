#!/usr/bin/env bash
# The Visual Studio import library of the Windows build: Qzutil.lib names
# Qzutil.dll and every built export, a C program compiled by clang in MSVC mode
# and linked by lld-link against Qzutil.lib and MinGW's libkernel32.a alone
# runs under Wine, and the header compiles in MSVC mode as C and as C++.
#
#   msvc_import_test.sh BUILD_DIR INCLUDE_DIR CONSUMER_C CLANG LLD_LINK LLVM_NM WINE_RUN
set -uo pipefail
build=$1
include=$2
consumer=$3
clang=$4
lld_link=$5
llvm_nm=$6
wine_run=$7
mingw=/usr/x86_64-w64-mingw32
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-msvc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

lib=$build/lib/Qzutil.lib
[ -f "$lib" ] || { echo "FAILED: $lib was not made"; exit 1; }
[ -f "$build/exports/Qzutil.def" ] || fail "Qzutil.def is missing"

# The library names Qzutil.dll and exactly the built exports.
"$llvm_nm" "$lib" >"$scratch/nm" 2>&1 || fail "llvm-nm cannot read Qzutil.lib: $(cat "$scratch/nm")"
grep -q '^Qzutil.dll:' "$scratch/nm" || fail "Qzutil.lib does not name Qzutil.dll"
sed -n 's/^.* T __imp_\(QZ_[A-Za-z0-9_]*\)$/\1/p' "$scratch/nm" | sort -u >"$scratch/imports"
awk '{print $1}' "$build/exports/built.txt" | sort -u >"$scratch/built"
diff "$scratch/built" "$scratch/imports" >"$scratch/diff" || { fail "imports differ from the exports:"; cat "$scratch/diff"; }
echo "Qzutil.lib: $(wc -l <"$scratch/imports") imports from Qzutil.dll"
if grep -q 'T QZ_' "$scratch/nm" && [ "$(grep -c ' T QZ_' "$scratch/nm")" -ne "$(wc -l <"$scratch/built")" ]; then
  fail "Qzutil.lib lacks the call thunks of some exports"
fi

# The header in MSVC mode, against the MinGW headers.
msvc=(--target=x86_64-pc-windows-msvc -fgnuc-version=12 -isystem "$mingw/include" -I "$include")
"$clang" "${msvc[@]}" -fsyntax-only -Wall -Werror -x c "$include/qzutil.h" || fail "the header does not compile as C in MSVC mode"
"$clang" "${msvc[@]}" -fsyntax-only -Wall -Werror -x c++ -std=c++17 "$include/qzutil.h" ||
  fail "the header does not compile as C++ in MSVC mode"

# A consumer without a C runtime, linked against Qzutil.lib and kernel32 only.
"$clang" "${msvc[@]}" -O1 -fno-builtin -Wall -Werror -c "$consumer" -o "$scratch/consumer.obj" ||
  { echo "FAILED: the consumer does not compile in MSVC mode"; exit 1; }
"$lld_link" /nologo /nodefaultlib /entry:start /subsystem:console /out:"$scratch/consumer.exe" \
  "$scratch/consumer.obj" "$lib" "$mingw/lib/libkernel32.a" || { echo "FAILED: lld-link"; exit 1; }
cp "$build/bin/Qzutil.dll" "$scratch/"
output=$(cd "$scratch" && QZ_WINEPREFIX="$build/wineprefix" "$wine_run" ./consumer.exe 2>&1)
status=$?
[ $status -eq 0 ] || fail "the consumer exits with $status: $output"
[[ "$output" == *"msvc consumer: round trip identical, 1,234,567"* ]] || fail "the consumer prints '$output'"

[ $failures -eq 0 ] && echo "import library checks passed"
exit $((failures > 0))
