// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension's configuration database: the built-in
 * model of the controller's groups and objects with its lookups, the INI file
 * store, the reading layer and the getconfig routines. */
#ifndef ZEP_ZEPCTLXT_CONFIG_H
#define ZEP_ZEPCTLXT_CONFIG_H

#include <stdint.h>

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Object model ------------------------------------------------------ */

/* kind of an object */
#define KIND_PROPERTY 1
#define KIND_COMMAND 2
#define KIND_CONSTANT 3
#define KIND_INDEX 4

/* access bits */
#define ACC_WRITE 0x01
#define ACC_READ 0x02

/* flags: configuration and secrecy bits (low nibble), value type (high nibble) */
#define OBJ_CONFIG 0x01
#define OBJ_SECRET 0x02
#define OBJ_HASHED 0x04
#define OBJ_HIDDEN 0x08
#define OBJ_SECRET_MASK 0x0e
#define OBJ_TYPE_MASK 0xf0

#define TYPE_NONE 0x00
#define TYPE_IPADDR 0x10
#define TYPE_BOOL 0x20
#define TYPE_UINT8 0x30
#define TYPE_UINT 0x40
#define TYPE_STR3 0x50
#define TYPE_STR15 0x60
#define TYPE_STR19 0x70
#define TYPE_STR31 0x80
#define TYPE_STR63 0x90
#define TYPE_STR95 0xa0
#define TYPE_STR254 0xb0

/* Indexed groups hold entries 1 to SPCMP_INDEX_MAX; index 0 is a plain group. */
#define SPCMP_INDEX_MAX 16
#define SPCMP_GROUP_COUNT 18

/* Lookup statuses. */
#define SPCMP_GROUP_NOT_FOUND 254
#define SPCMP_OBJECT_NOT_FOUND 255

typedef struct SpcmpObjectDesc {
  uint8_t objectId; /* 1-based, table order; 0 ends a table */
  uint8_t kind;
  uint8_t access;
  uint8_t flags;
  const char *name; /* empty for unnamed internal objects */
  const char *key;  /* property name, command line, constant text or empty */
} SpcmpObjectDesc;

typedef struct SpcmpGroupDesc {
  uint8_t groupId;  /* 1 to 18; 0 ends a table */
  uint8_t indexMax; /* 16 for an indexed group, 0 for a plain one */
  uint8_t reserved[2];
  const char *tag;
  const char *name;
  const SpcmpObjectDesc *objects;
  uint32_t anchorObjectId; /* 3 in indexed groups, else 0 */
} SpcmpGroupDesc;

ZEP_EXPORT extern const SpcmpGroupDesc groupTbl[SPCMP_GROUP_COUNT + 1];

ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupIdTolmInfo[15];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupMngTolmControl[9];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgTolmMonitor[4];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgLanNetworking[7];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgCurrentLanNetworking[6];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgDialupNetworking[15];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgRemoteHosts[10];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgUserAdmin[32];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgTraps[11];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgDemandDial[8];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgDialinUsers[7];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgSsnMgt[5];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgSerial[15];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgNetTuning[11];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgOobSnmp[4];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgTolmTune[19];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupIfcTolmMnOs[8];
ZEP_EXPORT extern const SpcmpObjectDesc spcmpGroupCfgSecurity[14];

ZEP_EXPORT int spcmpGetGroupByOID(int groupId, int *indexMax, const char **tag, const SpcmpObjectDesc **objects);
ZEP_EXPORT int getGroupIndexMax(int *indexMax, int groupId);
ZEP_EXPORT int spcmpGetObjectByOID(const SpcmpObjectDesc *table, int objectId, const SpcmpObjectDesc **desc);
ZEP_EXPORT int spcmpGetColumnIdByName(const SpcmpObjectDesc *table, const char *name, int *objectId);
ZEP_EXPORT int spcmpGetGroupIdByName(const char *name, int *groupId, const SpcmpObjectDesc **objects);

/* ---- INI file store ---------------------------------------------------- */

#define INIFILE_TAG_FILE 0x6378
#define INIFILE_TAG_SECTION 0x6532
#define INIFILE_TAG_KEY 0x1235

#define INIFILE_PATH_MAX 256
#define INIFILE_TEXT_SIZE 256

/* Statuses of the store. */
#define INIFILE_OK 0
#define INIFILE_ERR_OPEN 1   /* missing argument, path too long, cannot read */
#define INIFILE_ERR_HANDLE 2 /* no handle (or missing key name or value) */
#define INIFILE_ERR_MEMORY 3
#define INIFILE_ERR_TAG 4          /* a handle of the wrong kind */
#define INIFILE_ERR_SECTION_NAME 8 /* section name of 256 characters or more */
#define INIFILE_ERR_KEY_NAME 9     /* key name of 256 characters or more */
#define INIFILE_ERR_TOO_LONG 10    /* a name or value in a file, or a value to set, is over 255 */
#define INIFILE_ERR_WRITE 11       /* the file cannot be written */

typedef struct InifileKey {
  uint32_t tag;
  char name[INIFILE_TEXT_SIZE];
  char value[INIFILE_TEXT_SIZE];
  int lineNumber;
  struct InifileKey *next;
} InifileKey;

typedef struct InifileSection {
  uint32_t tag;
  char name[INIFILE_TEXT_SIZE];
  int keyCount;
  InifileKey *firstKey;
  int lineNumber;
  struct InifileSection *next;
} InifileSection;

typedef struct InifileFile {
  uint32_t tag;
  char path[INIFILE_PATH_MAX + 1];
  int sectionCount;
  InifileSection *firstSection;
} InifileFile;

ZEP_EXPORT int inifileOpen(const char *path, InifileFile **file);
/* Line of the file that the last inifileOpen refused with INIFILE_ERR_TOO_LONG
 * (counted from 1), 0 after any other outcome. */
ZEP_EXPORT int inifileGetOpenErrorLine(void);
ZEP_EXPORT InifileFile *inifileCreate(void);
ZEP_EXPORT int inifileClose(InifileFile *file);
ZEP_EXPORT int inifileSave(InifileFile *file, const char *path);
ZEP_EXPORT InifileSection *inifileGetSection(InifileFile *file, int n);
ZEP_EXPORT const char *inifileGetSectionName(InifileSection *section);
ZEP_EXPORT int inifileGetNumKeys(InifileSection *section);
ZEP_EXPORT int inifileGetSectionLineNumber(InifileSection *section);
ZEP_EXPORT InifileSection *inifileGetSectionByName(InifileFile *file, const char *name);
ZEP_EXPORT InifileKey *inifileGetKey(InifileSection *section, int n);
ZEP_EXPORT const char *inifileGetKeyName(InifileKey *key);
ZEP_EXPORT const char *inifileGetKeyValue(InifileKey *key);
ZEP_EXPORT int inifileGetKeyLineNumber(InifileKey *key);
ZEP_EXPORT InifileKey *inifileGetKeyByName(InifileSection *section, const char *name);
ZEP_EXPORT const char *inifileGetKeyValueByName(InifileFile *file, const char *section, const char *key);
ZEP_EXPORT InifileSection *inifileAddNewSection(InifileFile *file, const char *name);
ZEP_EXPORT int inifileSetKeyValueByName(InifileFile *file, const char *section, const char *key, const char *value);
ZEP_EXPORT int inifileSetKeyValueByHandle(InifileSection *section, const char *key, const char *value);
ZEP_EXPORT int inifileRemoveKey(InifileSection *section, InifileKey *key);
ZEP_EXPORT int inifileStripChar(char *text, char c);
ZEP_EXPORT int inifileTrimLeft(char *text);
ZEP_EXPORT int inifileTrimRight(char *text);

/* ---- Reading layer ----------------------------------------------------- */

#define GETCFG_OUTPUT_SIZE 4096
#define GETCFG_MSG_SIZE 2048
#define GETCFG_CAPACITY 64
#define GROUPOBJ_NAME_SIZE 256
#define GROUPOBJ_VALUE_SIZE 512
#define GROUPLIST_NAME_SIZE 128

/* Statuses of the reading layer and getconfig. */
#define GETCFG_FILENAME_TOO_LONG 2
#define GETCFG_NAME_TOO_LONG 6
#define GETCFG_BAD_INDEX 7
#define GETCFG_BAD_OPTION 8
#define GETCFG_USAGE 9
#define GETCFG_NO_OUTPUT_BUF 10
#define GETCFG_GROUP_NOT_FOUND 11
#define GETCFG_INDEX_LOOKUP 12
#define GETCFG_TRANSPORT 14
#define GETCFG_USER_NOT_FOUND 23
#define GETCFG_NO_MEMORY 37
#define GETCFG_NO_FIELD 38
#define GETCFG_BAD_PARAMETER 39
#define GETCFG_GROUP_INVALID 40

typedef struct GroupObject {
  uint8_t objectId;
  uint8_t kind;
  uint8_t access;
  uint8_t flags;
  char *name;  /* owned, GROUPOBJ_NAME_SIZE bytes */
  char *value; /* owned, GROUPOBJ_VALUE_SIZE bytes */
} GroupObject;

ZEP_EXPORT extern char *getOutputBuf;
ZEP_EXPORT extern char getcfgMsg[GETCFG_MSG_SIZE];
ZEP_EXPORT extern int bConfigFile;

ZEP_EXPORT int getconfigGetGroupList(const SpcmpGroupDesc **list, int *count);
ZEP_EXPORT int getconfigGetGroupListFree(const SpcmpGroupDesc *list, int count);
ZEP_EXPORT int getconfigGetGroupIndexMax(const char *group, int *indexMax);
ZEP_EXPORT int getconfigGetGroupObjects(const char *group, int index, GroupObject **objects, int capacity, int *count);
ZEP_EXPORT int getconfigGetGroupObjectsFree(GroupObject *objects, int count);
ZEP_EXPORT int getconfigGetNthField(const char *text, int n, const char *separator, char *out, int outSize);

/* ---- getconfig --------------------------------------------------------- */

ZEP_EXPORT int getconfigDisplayGroupList(void);
ZEP_EXPORT int getconfigDisplayGroup(const char *group, int index);
ZEP_EXPORT int getconfigGenerateIniFile(const char *path);

#ifdef __cplusplus
}
#endif

#endif
