/* csv_report: reads a Shift-JIS CSV file line by line, splits each line into
 * its fields, groups the digits of the amount column and prints the rows as
 * UTF-8 for a terminal.
 *
 *   csv_report sales.csv
 *
 * The file's lines are "date,branch,item,amount" in Shift-JIS (code page 932)
 * with CR LF line ends, as a Windows program writes them. */
#include <stdio.h>
#include <string.h>

#include <qzutil.h>

/* The library speaks Shift-JIS and UTF-16, not UTF-8: this converts a UTF-16
 * text to UTF-8 into out (capacity bytes, terminator included) and returns
 * out. A surrogate pair becomes one four-byte sequence; an unpaired surrogate
 * becomes U+FFFD. A text that does not fit is cut at a whole character. */
static char* utf16_to_utf8(const WCHAR* text, char* out, size_t capacity) {
  size_t used = 0;
  while (*text) {
    unsigned long c = *text++;
    unsigned char bytes[4];
    size_t n;
    if (c >= 0xD800 && c <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*text++ - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      bytes[0] = (unsigned char)c;
      n = 1;
    } else if (c < 0x800) {
      bytes[0] = (unsigned char)(0xC0 | (c >> 6));
      bytes[1] = (unsigned char)(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      bytes[0] = (unsigned char)(0xE0 | (c >> 12));
      bytes[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | (c & 0x3F));
      n = 3;
    } else {
      bytes[0] = (unsigned char)(0xF0 | (c >> 18));
      bytes[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = (unsigned char)(0x80 | (c & 0x3F));
      n = 4;
    }
    if (used + n >= capacity) break;
    memcpy(out + used, bytes, n);
    used += n;
  }
  out[used] = '\0';
  return out;
}

/* A Shift-JIS text as UTF-8, through the library's conversion to UTF-16. */
static const char* sjis_to_utf8(const char* sjis, char* out, size_t capacity) {
  WCHAR wide[256];
  /* The conversion returns -1 for the empty text and 0 when it does not fit;
     either way wide holds the empty text then. */
  if (QZ_SJIS2UNICODE(sjis, wide, 256) <= 0) wide[0] = 0;
  return utf16_to_utf8(wide, out, capacity);
}

int main(int argc, char** argv) {
  QZ_TEXTFILE* file;
  char line[512];
  int rows = 0;
  if (argc != 2) {
    fprintf(stderr, "usage: csv_report FILE.csv\n");
    return 2;
  }
  /* Encoding 0: the file is Shift-JIS; lines come back without their CR LF. */
  file = QZ_TextFileOpenA(argv[1], "r", 0);
  if (file == NULL) {
    fprintf(stderr, "csv_report: cannot open %s\n", argv[1]);
    return 2;
  }
  while (QZ_TextFileGetsA(file, line, sizeof line)) {
    QZ_STRLISTA fields = {0, NULL};
    char shown[4][256];
    char amount[64];
    int i;
    /* The fields are split at every comma, also one between double quotes:
       the data of this example quotes nothing, so quote handling stays off. */
    if (!QZ_StringCSVA(line, &fields, 0)) continue; /* an empty line */
    if (fields.count != 4) {
      fprintf(stderr, "csv_report: a line with %d fields skipped\n", fields.count);
      QZ_DeleteStrListA(&fields);
      continue;
    }
    for (i = 0; i < 3; ++i) sjis_to_utf8(fields.items[i], shown[i], sizeof shown[i]);
    /* Digits in groups of three; a field that is not a number is shown as it is. */
    if (QZ_StringSetDelimiterA(fields.items[3], amount, sizeof amount, ',', 3) < 0) {
      sjis_to_utf8(fields.items[3], shown[3], sizeof shown[3]);
    } else {
      sjis_to_utf8(amount, shown[3], sizeof shown[3]);
    }
    printf("%s | %s | %s | %12s\n", shown[0], shown[1], shown[2], shown[3]);
    QZ_DeleteStrListA(&fields);
    ++rows;
  }
  if (QZ_TextFileError(file)) {
    fprintf(stderr, "csv_report: read error in %s\n", argv[1]);
    QZ_TextFileClose(file);
    return 2;
  }
  QZ_TextFileClose(file);
  printf("%d rows\n", rows);
  return 0;
}
