#!/usr/bin/env bash
# The examples of the reference compile: every \code block of the header is
# the body of a main function (with stdio.h, string.h and qzutil.h included),
# compiled as C11 with every warning an error (unused names aside).
#
#   header_examples_test.sh HEADER C_COMPILER
set -uo pipefail
header=$1
cc=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-header-examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
awk -v dir="$scratch" '
  /\\code/ { n++; file = dir "/example" n ".c"
             print "#include <stdio.h>\n#include <string.h>\n#include <qzutil.h>\nint main(void) {" > file; on = 1; next }
  /\\endcode/ { print "return 0;\n}" > file; close(file); on = 0; next }
  on { sub(/^ \* ?/, ""); print > file }
' "$header"
count=$(find "$scratch" -name 'example*.c' | wc -l)
[ "$count" -gt 0 ] || { echo "FAILED: no examples in the header"; exit 1; }
failures=0
for example in "$scratch"/example*.c; do
  if ! "$cc" -std=c11 -Wall -Wextra -Werror -Wno-unused-variable -Wno-unused-but-set-variable \
       -I"$(dirname "$header")" -c "$example" -o "$example.o" 2>"$example.log"; then
    echo "FAILED: the example in $(basename "$example") does not compile:"
    cat "$example" "$example.log"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "$count examples of the reference compile"
exit $((failures > 0))
