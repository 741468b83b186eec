# A table of conversions whose outputs the Linux command and qzutil.exe must
# give byte for byte: every Shift-JIS pair and single byte, repeated past
# several chunks, and a line longer than a chunk, through every conversion,
# --check, --strict and --eol, to a pipe and to a file. Sourced by the tests;
# they define `fail` and `qz` (runs the command under test).
#
#   conv_cases   runs the table in the current folder

conv_corpus() {  # writes corpus.sjis
  LC_ALL=C awk 'BEGIN {
    for (l = 129; l <= 252; l++) {
      if (l >= 160 && l < 224) continue
      for (t = 64; t <= 252; t++) if (t != 127) printf "%c%c\n", l, t
    }
    for (b = 0; b < 256; b++) printf "%c", b
    printf "\r\n"
  }' >pairs.sjis
  for _ in $(seq 40); do cat pairs.sjis; done >corpus.sjis
  head -c 1200000 /dev/zero | tr '\0' '\261' >>corpus.sjis  # one long line of half-width katakana
  printf '\x82\xa0\r\n' >>corpus.sjis
}

# name | arguments | input | sha256 of the output (standard output, then the
# same with -o; for --check and --strict the messages and the exit status too)
conv_table() {
  cat <<'TABLE'
sjis-utf8|-f sjis -t utf8|corpus.sjis|SJIS_UTF8
sjis-utf16|-f sjis -t utf16 --bom|corpus.sjis|SJIS_UTF16
utf8-sjis|-f utf8 -t sjis|corpus.utf8|UTF8_SJIS
utf16-sjis|-f utf16 -t sjis --eol crlf|corpus.utf16|UTF16_SJIS
utf16-utf8|-f utf16 -t utf8 --eol lf|corpus.utf16|UTF16_UTF8
check-sjis|--check -f sjis --max-errors 0|corpus.sjis|CHECK_SJIS
check-utf8-sjis|--check -f utf8 -t sjis --max-errors 50|corpus.utf8|CHECK_UTF8_SJIS
strict-sjis|--strict -f sjis -t utf8|corpus.sjis|STRICT_SJIS
TABLE
}

conv_cases() {
  conv_corpus
  qz conv -f sjis -t utf8 corpus.sjis >corpus.utf8
  qz conv -f sjis -t utf16 corpus.sjis >corpus.utf16
  local name arguments input expected got status
  while IFS='|' read -r name arguments input expected; do
    # shellcheck disable=SC2086
    { qz conv $arguments "$input"; echo "exit status: $?"; } >"$name.out" 2>&1
    got=$(sha256sum <"$name.out" | cut -c1-16)
    [ "$got" = "$(conv_expected "$expected")" ] || fail "conv $arguments $input: output $got"
    case "$arguments" in
      --check*) ;;
      *)
        # shellcheck disable=SC2086
        qz conv $arguments -o "$name.file" "$input" 2>"$name.err"
        status=$?
        { cat "$name.file"; cat "$name.err"; echo "exit status: $status"; } >"$name.out2"
        cmp -s "$name.out2" <(sed "s/standard output/'$name.file'/" "$name.out") || fail "conv $arguments -o differs"
        ;;
    esac
  done < <(conv_table)
}

conv_expected() {  # the first 16 hex digits of the SHA-256 of each output
  case "$1" in
    SJIS_UTF8) echo 665b0f74c01429d6 ;;
    SJIS_UTF16) echo 8bce83c844ada113 ;;
    UTF8_SJIS) echo c4cf8b30c1136f79 ;;
    UTF16_SJIS) echo 928f60db665aa38c ;;
    UTF16_UTF8) echo 335f6a3a488af971 ;;
    CHECK_SJIS) echo 3ad10f7087ee1195 ;;
    CHECK_UTF8_SJIS) echo 3269ead607724e1f ;;
    STRICT_SJIS) echo 464fc8de463280d9 ;;
  esac
}
