// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension's configuration writing: value validation,
 * the config subcommand's routines and the run state they share. */
#ifndef ZEP_ZEPCTLXT_CONFIG_WRITE_H
#define ZEP_ZEPCTLXT_CONFIG_WRITE_H

#include "zep/zepctlxt_config.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CFG_MSG_SIZE 2048
#define CFG_CMD_SIZE 512     /* firmware command lines of config */
#define CFG_FILENAME_MAX 159 /* -f */
#define CFG_NAME_MAX 255     /* -g, -o */
#define CFG_VALUE_MAX 256    /* the value word */
#define CFG_HASHED_MAX 20    /* a hashed secret before it is digested */
#define CFG_SECRET_LINES 256 /* secret lines recorded by a file apply */
#define CFG_REASON_SIZE 512  /* the message buffer given to verifyDataSize */

/* Statuses of config and its routines. */
#define CFG_FILENAME_TOO_LONG 2
#define CFG_ARG_TOO_LONG 6 /* value word; hashed secret over 20 characters */
#define CFG_BAD_INDEX 7
#define CFG_BAD_OPTION 8
#define CFG_USAGE 9
#define CFG_NO_MEMORY 10 /* message or reply buffer */
#define CFG_GROUP_NOT_FOUND 11
#define CFG_INDEX_LOOKUP 12
#define CFG_INDEX_REQUIRED 13
#define CFG_OBJECT_NOT_FOUND 14
#define CFG_TRANSPORT 15
#define CFG_GROUPNAME_TOO_LONG 19
#define CFG_OBJECTNAME_TOO_LONG 20
#define CFG_COLUMN_NOT_FOUND 21
#define CFG_BAD_VALUE 33
#define CFG_READ_ONLY 36
#define CFG_NO_ESCAPE_MEMORY 37
#define CFG_BAD_SETOID 39
#define CFG_GROUP_INVALID 40
#define CFG_SECRETS_NOT_REMOVED 255
#define CFG_FILE_OPEN 1000
#define CFG_FILE_LINE 1001 /* a file line the reader refused (name or value over 255) */
#define CFG_KEY_INVALID 1004
#define CFG_NO_ENTRY 1006

/* Run state, set up and released by spadm_cmd_config. */
ZEP_EXPORT extern char *cfgMsg;
ZEP_EXPORT extern const SpcmpGroupDesc *groupTable;
ZEP_EXPORT extern int numGroups;
ZEP_EXPORT extern int pflag;

/* Value validation. */
ZEP_EXPORT int verifyDataSize(int type, const char *value, char *message);
ZEP_EXPORT int configVerifyObject(const char *group, const char *object, const char *value, GroupObject *record);
ZEP_EXPORT int configGetIndexValue(InifileSection *section, int *isNew);

/* The config subcommand. */
ZEP_EXPORT int configSetObjectValue(const char *group, const char *object, int index, const char *value);
ZEP_EXPORT int configIniFile(const char *path);
ZEP_EXPORT int configVerifyConfigFile(const char *path);
ZEP_EXPORT int configRemovePasswordsFromFile(const char *path, const int *lines, int count);

#ifdef __cplusplus
}
#endif

#endif
