// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension's shared runtime routines (password digest,
 * firmware queries, file transfer, waits, file and memory wrappers) and of
 * its help and usage display. */
#ifndef ZEP_ZEPCTLXT_RUNTIME_H
#define ZEP_ZEPCTLXT_RUNTIME_H

#include <stdio.h>

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Runtime routines -------------------------------------------------- */

#define SPADM_MD5_LEN 16
#define SPADM_FWVER_LEN 320
#define SPADM_DELAY_NEGATIVE 16 /* tp_err_tbl row "spadm_delay" */

ZEP_EXPORT int md5_encrypt(const char *text, unsigned char *digest);
ZEP_EXPORT int bin2hex(const unsigned char *bytes, int count, char *out);
ZEP_EXPORT int k3debug_cmd(const char *subcommand, char *out, int *fwCode);
ZEP_EXPORT int getTolmcFwVersion(char *out, int full);
ZEP_EXPORT int verifyZepFwVer(const char *lowest);
ZEP_EXPORT int GetZepPFType(int *type);
ZEP_EXPORT char *strsearch(const char *text, const char *needle);
ZEP_EXPORT int spadm_getuid(char *out);
ZEP_EXPORT int spadm_getfile(const char *local, const char *remote);
ZEP_EXPORT int spadm_putfile(const char *local, const char *remote);
ZEP_EXPORT int spadm_delay(int seconds);

ZEP_EXPORT FILE *spadm_open(const char *path, const char *mode);
ZEP_EXPORT int spadm_close(FILE *file);
ZEP_EXPORT int spadm_read(FILE *file, void *buffer, int count);
ZEP_EXPORT int spadm_write(FILE *file, const void *bytes, int count);
ZEP_EXPORT void *spadm_malloc(int size);
ZEP_EXPORT void spadm_free(void *block);

/* Operations this build does not perform: each takes whatever its caller
 * passes and returns a fixed code. */
#ifdef __cplusplus
#define SPADM_ANY_ARGUMENTS ...
#else
#define SPADM_ANY_ARGUMENTS
#endif
ZEP_EXPORT int send_rec_xmlcmd(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int write_to_korva3(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int read_from_korva3(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int file_to_tolmcmbox(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int send_get_bios_cmd(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int build_test_file(SPADM_ANY_ARGUMENTS);
ZEP_EXPORT int GetPathFromReg(SPADM_ANY_ARGUMENTS);

/* ---- Help and usage ---------------------------------------------------- */

#define SPADM_HELP_COMMAND_LEN 64
#define SPADM_HELP_DESCRIPTION_LEN 128
#define SPADM_HELP_LINE_LEN 320

ZEP_EXPORT extern char szCommand[SPADM_HELP_COMMAND_LEN];
ZEP_EXPORT extern char szDescription[SPADM_HELP_DESCRIPTION_LEN];
ZEP_EXPORT extern char szMsgBuf[SPADM_HELP_LINE_LEN];

ZEP_EXPORT void DisplayCommandUsage(const char *name);
ZEP_EXPORT void DisplayCommandUsageByIndex(int slot);
ZEP_EXPORT int DisplayKorvaCommandLimitations(int slot, int indent);
ZEP_EXPORT int displayCommandExtensions(void);
ZEP_EXPORT int cmdtableDisplayFirmwareCommandUsage(const char *name);
ZEP_EXPORT const char *cmdtableParseCommandAndDesc(const char *text, char *command, char *description);

#ifdef __cplusplus
}
#endif

#endif
