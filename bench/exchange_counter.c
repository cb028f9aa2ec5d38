// SPDX-License-Identifier: Apache-2.0
/* Preloaded into zepctl by bench/getconfig.sh: wraps the controller library's
 * function table and, at exit, writes how many exchanges of each kind the
 * invocation made to the file named by ZEP_COUNT_FILE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "zep/libzep.h"

static LibzepInterface wrapped;
static LibzepInterface *real;
static long commands, reads, writes, files;

static int countSend(int type, const char *command, char *reply, int size, int *fw) {
  ++commands;
  return real->sendRecCmd(type, command, reply, size, fw);
}

static int countGet(int type, int g, int o, int i, char *buf, int size, int *fw) {
  ++reads;
  return real->objectIdGet(type, g, o, i, buf, size, fw);
}

static int countSet(int type, int g, int o, int i, const char *value, int *fw) {
  ++writes;
  return real->objectIdSet(type, g, o, i, value, fw);
}

static int countGetFile(int type, const char *local, const char *remote) {
  ++files;
  return real->getFile(type, local, remote);
}

static int countPutFile(int type, const char *local, const char *remote) {
  ++files;
  return real->putFile(type, local, remote);
}

static void report(void) {
  const char *path = getenv("ZEP_COUNT_FILE");
  FILE *out = path != NULL ? fopen(path, "w") : NULL;
  if (out == NULL) return;
  fprintf(out, "%ld %ld %ld %ld\n", commands, reads, writes, files);
  fclose(out);
}

LibzepInterface *libzepGetInterface(int magic) {
  /* The library comes in with the extension, which the host opens locally:
   * it is not in the global scope that RTLD_NEXT searches. */
  void *lib = dlopen("libzep4.so.6", RTLD_NOW | RTLD_NOLOAD);
  LibzepInterface *(*next)(int) = lib != NULL ? (LibzepInterface * (*)(int)) dlsym(lib, "libzepGetInterface") : NULL;
  if (next == NULL) return NULL;
  LibzepInterface *table = next(magic);
  if (table == NULL) return NULL;
  if (real == NULL) atexit(report);
  real = table;
  wrapped = *table;
  wrapped.sendRecCmd = countSend;
  wrapped.objectIdGet = countGet;
  wrapped.objectIdSet = countSet;
  if (table->getFile != NULL) wrapped.getFile = countGetFile;
  if (table->putFile != NULL) wrapped.putFile = countPutFile;
  return &wrapped;
}
