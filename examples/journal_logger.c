/* journal_logger: a program's log with the journal. Each QZ_JournalOutA call
 * appends one line "yyyy/mm/dd hh:mm:ss > message" (CR LF at the end) to a
 * file in the folder named by QZ_JOURNAL_PATH (or TEMP), creating the folder
 * when it is missing. The program then reads its journal back and prints the
 * messages.
 *
 *   QZ_JOURNAL_PATH=/var/tmp/myapp journal_logger */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qzutil.h>

/* The capacity bounds the whole line: the 22 characters of the time stamp and
   " > " included. A longer message is not cut: the call writes nothing and
   returns 0. */
#define LINE_CAPACITY 256

static int log_line(const char* message) {
  if (!QZ_JournalOutA("app.log", message, LINE_CAPACITY, 0, '/')) {
    fprintf(stderr, "journal_logger: could not write \"%s\"\n", message);
    return 0;
  }
  return 1;
}

int main(void) {
  const char* folder = getenv("QZ_JOURNAL_PATH");
  char path[512];
  char line[LINE_CAPACITY];
  QZ_TEXTFILE* journal;
  int written = 0;
  if (folder == NULL || folder[0] == '\0') {
    fprintf(stderr, "journal_logger: set QZ_JOURNAL_PATH to the journal's folder\n");
    return 2;
  }
  written += log_line("started");
  written += log_line("processing 3 files");
  written += log_line("finished");
  printf("wrote %d lines to app.log\n", written);

  /* Reading it back: the journal is a Shift-JIS text file. */
  snprintf(path, sizeof path, "%s/app.log", folder);
  journal = QZ_TextFileOpenA(path, "r", 0);
  if (journal == NULL) {
    fprintf(stderr, "journal_logger: cannot open %s\n", path);
    return 2;
  }
  while (QZ_TextFileGetsA(journal, line, sizeof line)) {
    const char* message = strstr(line, " > ");
    /* The time stamp varies; print the message after it. */
    printf("  %s\n", message ? message + 3 : line);
  }
  QZ_TextFileClose(journal);
  return written == 3 ? 0 : 1;
}
