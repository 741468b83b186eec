#!/usr/bin/env bash
# qzutil conv against glibc iconv, whole process, output to /dev/null, on a
# generated Shift-JIS CSV-like file: dates, kanji, kana, half-width katakana,
# numbers, symbols, CR LF line ends; and --check against the conversion. The
# corpus is the same on every run (a seeded generator); the runs are paired, A
# then B, and the table shows the median wall time of each and the median of
# the per-pair ratios, with the peak memory. Paths must not contain blanks.
#
#   bench/conv_vs_iconv.sh QZUTIL [MEGABYTES] [RUNS]
#
# Set CPUS=0 to pin both programs to one processor (taskset -c 0).
set -euo pipefail
qzutil=$1
megabytes=${2:-120}
runs=${3:-7}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/qzutil-conv-bench}
mkdir -p "$work"
corpus=$work/corpus-$megabytes.sjis
utf8=$work/corpus-$megabytes.utf8

if [ ! -s "$corpus" ]; then
  python3 - "$corpus" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261218)
def sjis_range(lead_from, lead_to, trail_from, trail_to):
    out = []
    for lead in range(lead_from, lead_to + 1):
        for trail in range(trail_from, trail_to + 1):
            if trail != 0x7F:
                out.append(bytes([lead, trail]).decode('cp932'))
    return out
kanji = sjis_range(0x88, 0x97, 0x9F, 0xFC)[:2800]   # JIS level 1 kanji
hiragana = [chr(c) for c in range(0x3041, 0x3094)]
katakana = [chr(c) for c in range(0x30A1, 0x30F7)]
halfwidth = [chr(c) for c in range(0xFF61, 0xFFA0)]
symbols = list('、。・ー「」（）【】○●◎△□★☆※→←↑↓＋＝×÷％＆＠＃')
def word(pool, low, high):
    return ''.join(rng.choice(pool) for _ in range(rng.randint(low, high)))
lines = []
size = 0
block = 16 * 1024 * 1024
while size < block:
    fields = [
        '%04d/%02d/%02d' % (rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28)),
        str(rng.randint(1, 9999999)),
        word(kanji, 2, 4) + ' ' + word(kanji, 1, 3),
        word(hiragana, 3, 8) + word(katakana, 2, 6),
        word(halfwidth, 4, 10),
        '"%s"' % format(rng.randint(0, 99999999), ','),
        rng.choice(symbols) + word(kanji + hiragana, 5, 15) + rng.choice(symbols),
        'ID-%05X' % rng.randint(0, 0xFFFFF),
    ]
    line = (','.join(fields) + '\r\n').encode('cp932')
    lines.append(line)
    size += len(line)
data = b''.join(lines)
with open(path, 'wb') as f:
    for _ in range(max(1, (megabytes * 1000 * 1000 + len(data) - 1) // len(data))):
        f.write(data)
PY
fi
[ -s "$utf8" ] || iconv -f CP932 -t UTF-8 "$corpus" >"$utf8"

pin=()
if [ -n "${CPUS:-}" ]; then pin=(taskset -c "$CPUS"); fi

# Same output as iconv in both directions.
cmp -s <("${pin[@]}" "$qzutil" conv -f sjis -t utf8 "$corpus") "$utf8" || { echo "Shift-JIS to UTF-8 differs from iconv"; exit 1; }
cmp -s <("${pin[@]}" "$qzutil" conv -f utf8 -t sjis "$utf8") <(iconv -f UTF-8 -t CP932 "$utf8") ||
  { echo "UTF-8 to Shift-JIS differs from iconv"; exit 1; }

measure() {  # prints "seconds kilobytes" of one run
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "${pin[@]}" "$@" >/dev/null
  cat "$work/time.txt"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

row() {  # title, command A, command B, input: medians of A and B, of A/B per pair, peak memory
  local title=$1 a=$2 b=$3 input=$4 as=() bs=() ratios=() am=0 bm=0
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086
    read -r at ak < <(measure $a "$input")
    # shellcheck disable=SC2086
    read -r bt bk < <(measure $b "$input")
    as+=("$at"); bs+=("$bt"); ratios+=("$(awk -v x="$at" -v y="$bt" 'BEGIN { printf "%.3f", x / y }')")
    [ "$ak" -gt "$am" ] && am=$ak
    [ "$bk" -gt "$bm" ] && bm=$bk
  done
  printf '| %s | %s s | %s s | %s | %d MiB | %d MiB |\n' "$title" \
    "$(printf '%s\n' "${as[@]}" | median)" "$(printf '%s\n' "${bs[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" $((am / 1024)) $((bm / 1024))
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors (${CPUS:+pinned to $CPUS, }$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), corpus $(($(stat -c %s "$corpus") / 1000000)) MB, $runs paired runs"
echo
echo "| A vs B | A | B | A/B | A peak | B peak |"
echo "|---|---:|---:|---:|---:|---:|"
row "qzutil conv vs iconv, Shift-JIS -> UTF-8" "$qzutil conv -f sjis -t utf8" "iconv -f CP932 -t UTF-8" "$corpus"
row "qzutil conv vs iconv, UTF-8 -> Shift-JIS" "$qzutil conv -f utf8 -t sjis" "iconv -f UTF-8 -t CP932" "$utf8"
row "--check vs conversion, Shift-JIS" "$qzutil conv --check -f sjis" "$qzutil conv -f sjis -t utf8" "$corpus"
row "--check -t sjis vs conversion, UTF-8" "$qzutil conv --check -f utf8 -t sjis" "$qzutil conv -f utf8 -t sjis" "$utf8"
