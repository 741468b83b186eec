#!/usr/bin/env bash
# The manual page renders without a groff warning and describes what the
# command's help describes: every command, every usage form and every option
# of each `--help`.
#
#   manpage_test.sh MANPAGE QZUTIL
set -uo pipefail
page=$1
qzutil=$2
command -v groff >/dev/null || { echo "FAILED: groff is missing: install the Debian package groff"; exit 1; }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
# One very long line per paragraph, so that no option is broken at a hyphen.
text=$(groff -man -Tascii -rLL=2000n -P-c -P-b -P-o -P-u "$page" 2>/dev/null)
grep -q '^QZUTIL(1)' <<<"$text" || fail "the page is not qzutil(1)"

has() { grep -qF -- "$1" <<<"$text"; }
commands=$("$qzutil" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }')
[ -n "$commands" ] || fail "no commands in 'qzutil --help'"
for option in $("$qzutil" --help | grep -oE '(^|[ [(])--?[a-z][a-z0-9-]*' | sed 's/^[ [(]//' | sort -u); do
  has "$option" || fail "option $option of 'qzutil --help' is not in the page"
done
for command in $commands; do
  help=$("$qzutil" "$command" --help) || fail "qzutil $command --help exits with $?"
  grep -qE "^   $command " <<<"$text" || fail "the page has no section for $command"
  # Usage forms: "qzutil COMMAND ACTION" for the commands with actions.
  while read -r action; do
    has "qzutil $command $action" || fail "usage 'qzutil $command $action' is not in the page"
  done < <(sed -nE "s/^(Usage:)? +qzutil $command ([a-z]+)( .*)?$/\2/p" <<<"$help" | sort -u)
  for option in $(grep -oE '(^|[ [(|])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[ [(|]//' | sort -u); do
    has "$option" || fail "option $option of 'qzutil $command --help' is not in the page"
  done
done
[ $failures -eq 0 ] && echo "manual page checks passed"
exit $((failures > 0))
