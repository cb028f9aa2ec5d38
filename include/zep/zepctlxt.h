// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension: the entry points the host calls, the
 * invocation's globals, the subcommand table and the routines every
 * subcommand handler is built on. */
#ifndef ZEP_ZEPCTLXT_H
#define ZEP_ZEPCTLXT_H

#include <stdint.h>
#include <stdio.h>

#include "zep/libzep.h"
#include "zep/platform_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZEP_EXPORT __attribute__((visibility("default")))

#define ZEPCTLXT_INTERFACE_MAGIC 0x32176584
#define ZEPCTLXT_INTERFACE_VERSION 4

typedef struct ZepctlxtInterface {
  int32_t version;
  int32_t reserved;
  int32_t size;
  int (*pfnGetTransportType)(int argc, char **argv, int *kind);
  int (*pfnExecute)(int argc, char **argv);
} ZepctlxtInterface;

ZEP_EXPORT extern const ZepctlxtInterface zepctlxtInterface;
ZEP_EXPORT const ZepctlxtInterface *zepctlxtGetInterface(int magic);
ZEP_EXPORT int zepctlxtExecute(int argc, char **argv);
ZEP_EXPORT int zepctlxtGetTransportType(int argc, char **argv, int *kind);

/* Platform bits of card_type. */
#define CARD_PELO_O ZEP_PLATFORM_PELO_O
#define CARD_PELO ZEP_PLATFORM_PELO
#define CARD_PELO_MC ZEP_PLATFORM_PELO_MC
#define CARD_KORVA3 ZEP_PLATFORM_KORVA3
#define CARD_KORVA3XT ZEP_PLATFORM_KORVA3XT
#define CARD_KORVA4 ZEP_PLATFORM_KORVA4
#define CARD_ALL 0xffff

/* Message levels of spadm_msg. */
#define SPADM_MSG_OUT 1
#define SPADM_MSG_ERR 2
#define SPADM_MSG_NOTE 4
/* A failure reported as ordinary output: shown under -v 1 as it always was,
   and under -v 2 ("only errors") as well; once under the default mask. */
#define SPADM_MSG_FAIL (SPADM_MSG_OUT | SPADM_MSG_ERR)

/* The status of every failure the extension reports, and the host's exit
   status when an invocation fails. */
#define SPADM_FAILURE 255

/* The controller type every object request names (g_tolmType). */
#define SPADM_CONTROLLER_TYPE 3

/* -r: the longest "address[:port]" the tool takes (TransportParams' address
   holds it with its NUL). */
#define SPADM_ADDRESS_MAX 21

/* Sizes every handler works with. */
#define SPADM_CMD_LEN 256
#define SPADM_REPLY_LEN 4096

/* Invocation globals. */
ZEP_EXPORT extern int g_verbo;
ZEP_EXPORT extern int g_log;
ZEP_EXPORT extern char g_logfile[160];
ZEP_EXPORT extern FILE *g_fp;
ZEP_EXPORT extern int g_tp_tout;
ZEP_EXPORT extern int g_bRemote;
ZEP_EXPORT extern int card_type;
ZEP_EXPORT extern int g_spadmTransportType;
ZEP_EXPORT extern int g_tolmType;
ZEP_EXPORT extern char g_hdr_str[80];
ZEP_EXPORT extern char *g_hdr;
ZEP_EXPORT extern char msg[256];
ZEP_EXPORT extern LibzepInterface *pLibzep;
ZEP_EXPORT extern int optind;
ZEP_EXPORT extern char *optarg;
ZEP_EXPORT extern int opterr;

/* Session. */
ZEP_EXPORT int spadm_main(int argc, char **argv);
ZEP_EXPORT int k3getopt(int argc, char **argv, const char *optstring);
ZEP_EXPORT int setTransport(TransportParams *p);
ZEP_EXPORT int spadm_tp_init(TransportParams *p);
ZEP_EXPORT int spadm_tp_close(void);
ZEP_EXPORT int spadm_checkprivileges(void);
ZEP_EXPORT int getPasswordFromUser(char *buf);
ZEP_EXPORT int check_msg_level(const char *text, int *mask);
ZEP_EXPORT int spadm_msg(int level, const char *text);
ZEP_EXPORT int spadm_start_log(void);
ZEP_EXPORT int spadm_stop_log(void);

/* Subcommand table. */
typedef int (*SpadmHandler)(int argc, char **argv);

typedef struct SpadmCmdRow {
  const char *name;
  union {
    SpadmHandler handler; /* head row */
    const char *argText;  /* option rows */
  };
  const char *description;
  int cardMask;
  int visibility;
} SpadmCmdRow;

#define SPADM_CMD_SLOTS 128
#define SPADM_CMD_ROWS 11
#define SPADM_VIS_LISTED 3
#define SPADM_VIS_HIDDEN 2

ZEP_EXPORT extern const SpadmCmdRow spadm_cmdtable[SPADM_CMD_SLOTS][SPADM_CMD_ROWS];

typedef struct TpErrRow {
  int code;
  const char *text;
} TpErrRow;
ZEP_EXPORT extern const TpErrRow tp_err_tbl[17];

/* Dispatch and firmware command exchange. */
ZEP_EXPORT int spadm_dispatch(int argc, char **argv);
ZEP_EXPORT int spadm_sendcommand(int argc, char **argv);
ZEP_EXPORT int send_rec_cmd(const char *command, char *reply, int *fwCode);
ZEP_EXPORT int spadm_cmd_exit_msg(int fwCode, const char *reply);
ZEP_EXPORT int spadm_tp_err_msg(int status);
ZEP_EXPORT int spadm_tp_err_dflt(int status);
ZEP_EXPORT int spadm_cmdcat(int count, char **words, char *line);
ZEP_EXPORT int spadmCheckFirmwarePublicCommand(const char *name);
ZEP_EXPORT int cmdTableKnownCommand(const char *name);

/* Subcommand handlers routed to by the table. */
ZEP_EXPORT int spadm_cmd_help(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_version(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_en_dis_rem(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_clearasrscreen(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_clrzeplog(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_config(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_coredump(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_fwupdate(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getconfig(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getzeplog(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getzeptime(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getsel(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getsensors(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_gettracelog(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_localauthenable(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_tolmcdump(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_tolmcreset(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_tolmcresetcfg(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_serveraction(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_setzep(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_setzeptime(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_sslcertupload(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_sslcertdownload(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_sslcsrgen(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_testalphapage(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_testemail(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_testnumpage(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_testtrap(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif
