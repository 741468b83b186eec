/* A Visual Studio user's program: compiled by clang in MSVC mode and linked
   with lld-link against Qzutil.lib and kernel32 alone, without a C runtime, so
   that only the import library connects it to Qzutil.dll. It converts a
   Shift-JIS text to UTF-16 and back, groups an amount, and reports on
   standard output. */
#include <qzutil.h>

static void say(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

void __stdcall start(void) {
  static const char sample[] = "\x93\xfa\x96\x7b ABC"; /* "日本 ABC" */
  WCHAR wide[16];
  char back[16];
  char amount[32];
  int units = QZ_SJIS2UNICODE(sample, wide, 16);
  int bytes = QZ_UNICODE2SJIS(wide, back, 16);
  int ok = units == 7 && wide[0] == 0x65E5 && wide[1] == 0x672C && bytes == (int)sizeof sample &&
           lstrcmpA(back, sample) == 0 && QZ_CoinageStringULongLongA(1234567, amount, sizeof amount) == 9 &&
           lstrcmpA(amount, "1,234,567") == 0 && QZ_IsSJisMultiByteChar(sample) == 1;
  say(ok ? "msvc consumer: round trip identical, 1,234,567\r\n" : "msvc consumer: unexpected results\r\n");
  ExitProcess(ok ? 0 : 1);
}
