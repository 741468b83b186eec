#!/usr/bin/env bash
# Runs the README's build, install and link commands as a new user would, on a
# fresh build of the source tree with the tests and benchmarks off, so that the
# library and the command build without GoogleTest, Google Benchmark or ICU.
#
#   readme_install.sh SOURCE_DIR CONSUMER_C
#
# The ```sh blocks of the README's section "Installing and linking" are run in
# order by one bash in the source folder, with HOME pointing to a scratch folder
# (the README installs under "$HOME/.local"), the README's build folder
# build/release moved into the scratch folder, and myprog.c being CONSUMER_C.
# Lines that need root (sudo) are left out.
set -euo pipefail
source_dir=$1
consumer=$2
readme=$source_dir/README.md

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qzutil-readme-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The section's sh blocks, sudo lines left out, the build folder and the
# program's source replaced.
awk '
  /^## / { in_section = ($0 == "## Installing and linking") }
  in_section && /^```sh$/ { in_block = 1; next }
  in_block && /^```$/ { in_block = 0; next }
  in_block && !/^sudo / { print }
' "$readme" >"$scratch/commands.sh"
[ -s "$scratch/commands.sh" ] || fail "no sh commands in the README's section 'Installing and linking'"
sed -i -e "s|build/release|$scratch/build|g" -e "s|myprog\\.c|$consumer|g" -e "s|-o myprog|-o $scratch/myprog|g" \
  -e "s|\\./myprog|$scratch/myprog|g" "$scratch/commands.sh"
echo "--- the README's commands, as run:"
cat "$scratch/commands.sh"
echo "---"

(cd "$source_dir" && env -u LD_LIBRARY_PATH -u PKG_CONFIG_PATH -u CMAKE_PREFIX_PATH HOME="$scratch/home" \
  bash -euo pipefail "$scratch/commands.sh") >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "a README command failed"; }
tail -n 20 "$scratch/log"

# Nothing of the test or benchmark dependencies was looked for.
if grep -E '^(GTest|benchmark|ICU)_' "$scratch/build/CMakeCache.txt"; then
  fail "the build with the tests and benchmarks off looked for their dependencies"
fi
[ -x "$scratch/home/.local/bin/qzutil" ] || fail "the command is not installed under \$HOME/.local"
[ -x "$scratch/myprog" ] || fail "the README's program was not built"
echo "README install commands passed"
