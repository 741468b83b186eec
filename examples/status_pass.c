/* status_pass: two processes pass a value through a status channel, a small
 * file both open by the same name. Start the waiting side first, then the
 * answering side, each with the same channel name and folder:
 *
 *   status_pass wait job.sts /var/tmp &
 *   status_pass answer job.sts /var/tmp
 *
 * The waiting side sets "READY" and waits for "DONE"; the answering side
 * waits for "READY", does its work and sets "DONE". */
#include <stdio.h>
#include <string.h>

#include <qzutil.h>

/* The longest time, in milliseconds, in which nothing is written in the
   channel's folder before a side gives up. */
#define QUIET_LIMIT 10000

static int run_wait(QZ_STATUSFILE* channel) {
  char value[64];
  int result;
  QZ_StatusSetStringA(channel, "READY");
  printf("wait: set READY, waiting for DONE\n");
  fflush(stdout);
  /* 0: the value is DONE; 1: nothing was written for QUIET_LIMIT ms; 2: failure. */
  result = QZ_StatusIsStringWaitA(channel, "DONE", QUIET_LIMIT);
  if (result != 0) {
    printf("wait: no answer (%d)\n", result);
    return 1;
  }
  QZ_StatusGetStringA(channel, value, sizeof value);
  printf("wait: the value is now %s\n", value);
  return 0;
}

static int run_answer(QZ_STATUSFILE* channel) {
  if (QZ_StatusIsStringWaitA(channel, "READY", QUIET_LIMIT) != 0) {
    printf("answer: the other side is not ready\n");
    return 1;
  }
  printf("answer: saw READY, setting DONE\n");
  fflush(stdout);
  return QZ_StatusSetStringA(channel, "DONE") ? 0 : 1;
}

int main(int argc, char** argv) {
  QZ_STATUSFILE* channel;
  int status;
  if (argc != 4 || (strcmp(argv[1], "wait") != 0 && strcmp(argv[1], "answer") != 0)) {
    fprintf(stderr, "usage: status_pass wait|answer NAME FOLDER\n");
    return 2;
  }
  /* Opens the channel, or creates it with the empty value. */
  channel = QZ_StatusCreateFileA(argv[2], argv[3]);
  if (channel == NULL) {
    fprintf(stderr, "status_pass: cannot open %s in %s\n", argv[2], argv[3]);
    return 2;
  }
  status = strcmp(argv[1], "wait") == 0 ? run_wait(channel) : run_answer(channel);
  /* Closes the channel; its file is deleted once no process holds it open. */
  QZ_StatusEndFile(channel, 0);
  return status;
}
