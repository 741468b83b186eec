#!/usr/bin/env bash
# The reference: Doxygen reads include/qzutil.h without a single warning (an
# undocumented export or parameter fails), and every built export has its
# entry in the HTML. The header stays ASCII, so that compilers reading it in a
# Japanese code page (Visual Studio on code page 932) see no foreign bytes.
#
#   docs_test.sh DOXYFILE BUILT_EXPORTS HEADER
set -uo pipefail
doxyfile=$1
built=$2
header=$3
if LC_ALL=C grep -nP '[^\x00-\x7f]' "$header"; then echo "FAILED: the header holds bytes outside ASCII"; exit 1; fi
command -v doxygen >/dev/null || { echo "FAILED: doxygen is missing: install the Debian package doxygen"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! { cat "$doxyfile"; echo "OUTPUT_DIRECTORY = $scratch"; echo "WARN_AS_ERROR = FAIL_ON_WARNINGS"
       echo "WARN_NO_PARAMDOC = YES"; echo "WARN_LOGFILE ="; } | doxygen - >"$scratch/log" 2>&1; then
  cat "$scratch/log"
  echo "FAILED: doxygen reports warnings"
  exit 1
fi
missing=0
cat "$scratch"/html/group__*.html >"$scratch/all.html"
while read -r name _; do
  grep -q "id=\"[a-z0-9_]*\"[^>]*>.*$name\|>$name<\|$name(" "$scratch/all.html" || { echo "FAILED: $name has no entry"; missing=$((missing + 1)); }
done <"$built"
[ $missing -eq 0 ] || exit 1
echo "reference of $(wc -l <"$built") exports written without a warning"
