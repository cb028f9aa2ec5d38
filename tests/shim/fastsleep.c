// SPDX-License-Identifier: Apache-2.0
/* Test-only preload: the product's waits return at once. Each skipped wait is
 * counted in the file named by ZEP_SLEEP_LOG (one line "sleep N" a call), so
 * tests can check the waits that would have happened. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void note(const char *what, long long amount) {
  const char *path = getenv("ZEP_SLEEP_LOG");
  if (path == NULL || *path == '\0') return;
  FILE *f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s %lld\n", what, amount);
  fclose(f);
}

unsigned int sleep(unsigned int seconds) {
  note("sleep", seconds);
  return 0;
}

int usleep(useconds_t usec) {
  note("usleep", (long long)usec);
  return 0;
}

int nanosleep(const struct timespec *req, struct timespec *rem) {
  note("nanosleep", req ? (long long)req->tv_sec : 0);
  if (rem) rem->tv_sec = rem->tv_nsec = 0;
  return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *req, struct timespec *rem) {
  (void)clock;
  (void)flags;
  note("clock_nanosleep", req ? (long long)req->tv_sec : 0);
  if (rem) rem->tv_sec = rem->tv_nsec = 0;
  return 0;
}
