#!/bin/sh
# Fails when a source file reaches into a C runtime's private FILE layout: a
# field of glibc's or msvcrt's FILE (s->_flags, s._ptr, s->_IO_read_ptr, ...)
# or one of their flags (_IOERR, _IO_EOF_SEEN, ...). The public setvbuf modes
# _IOFBF, _IONBF and _IOLBF are allowed. The pattern is first checked against
# lines it must and must not match, so that a broken pattern cannot pass.
# Usage: check_private_names.sh <source folder>
set -u
pattern='(->|\.)_(flags2?|flag|offset|unused2|ptr|cnt|base|file|fileno|charbuf|bufsiz|tmpfname|mode|lock|chain|markers|shortbuf|IO_[a-z_]+)\b|\b_IO(?!FBF\b|NBF\b|LBF\b)[A-Z_]'

for bad in 's->_flag |= _IOERR;' 'fp->_flags & _IO_EOF_SEEN' 'stream->_offset = -1;' 'memcpy(s->_unused2, p, 8);' \
    'f._ptr' 'fp->_IO_write_ptr' 'x = _IOREAD;' 'c->_cnt'; do
  printf '%s\n' "$bad" | grep -qP "$pattern" || { echo "pattern misses: $bad"; exit 1; }
done
for good in 'zone.utc_offset_100ns' 'setvbuf(s, b, _IOFBF, n);' 'setvbuf(s, 0, _IONBF, 0);' '_IOLBF' \
    'block_.ptr()' 'c_->raw_pos' '__fpending(stream)'; do
  if printf '%s\n' "$good" | grep -qP "$pattern"; then echo "pattern matches: $good"; exit 1; fi
done

if grep -rnP "$pattern" "$1"; then
  echo "private C runtime names in $1 (above): use the public stdio interface"
  exit 1
fi
exit 0
