/* Converts a Shift-JIS sample to UTF-16 and back with the library, and shows
   what each step produced. Plain C, linked to the shared library. */
#include <stdio.h>
#include <string.h>

#include "qzutil.h"

int main(void) {
  /* "日本語テキスト ｶﾀｶﾅ ABC" in code page 932. */
  const char sample[] = "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67 \xb6\xc0\xb6\xc5 ABC";
  WCHAR wide[64];
  char back[64];
  int units = QZ_SJIS2UNICODE(sample, wide, 64);
  int bytes = QZ_UNICODE2SJIS(wide, back, 64);
  int i;

  printf("Shift-JIS sample: %d bytes\n", (int)strlen(sample));
  printf("UTF-16 (%d units with the terminator):", units);
  for (i = 0; i < units - 1; ++i) printf(" %04X", (unsigned)wide[i]);
  printf("\nback to Shift-JIS: %d bytes with the terminator, %s\n", bytes,
         strcmp(sample, back) == 0 ? "identical to the sample" : "DIFFERENT");
  return strcmp(sample, back) == 0 ? 0 : 1;
}
