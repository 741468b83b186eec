/* A user's program against the installed library: converts a Shift-JIS text
   to UTF-16 and back and checks the double-byte test. */
#include <stdio.h>
#include <string.h>

#include <qzutil.h>

int main(void) {
  const char sample[] = "\x93\xfa\x96\x7b ABC \x83\x5c"; /* "日本 ABC ソ" */
  WCHAR wide[32];
  char back[32];
  int units = QZ_SJIS2UNICODE(sample, wide, 32);
  int bytes = QZ_UNICODE2SJIS(wide, back, 32);
  if (units != 9 || wide[0] != 0x65E5 || bytes != (int)sizeof sample || strcmp(back, sample) != 0 ||
      QZ_IsSJisMultiByteChar(sample + 9) != 1 || QZ_IsSJisMultiByteChar(sample + 4) != 0) {
    printf("consumer: unexpected results (%d units, %d bytes)\n", units, bytes);
    return 1;
  }
  printf("consumer: %d UTF-16 units, %d Shift-JIS bytes, round trip identical\n", units, bytes);
  return 0;
}
