// SPDX-License-Identifier: Apache-2.0
/* Controller library ABI: the function table the zepctl extension drives the
 * controller through, the transport parameter record and the MD5 digest. */
#ifndef ZEP_LIBZEP_H
#define ZEP_LIBZEP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIBZEP_INTERFACE_MAGIC 0x39864901

/* Transport kinds and credential kinds of TransportParams. */
#define ZEP_TRANSPORT_LOCAL 1
#define ZEP_TRANSPORT_REMOTE 3
#define ZEP_TRANSPORT_REMOTE_NEW 4
#define ZEP_CREDENTIAL_NONE 1
#define ZEP_CREDENTIAL_PASSWORD 3

/* Library statuses of our own (0 is success). Firmware return codes travel
 * separately, through the fwCode/fwStatus out parameters. */
#define ZEP_ST_OK 0
#define ZEP_ST_NOT_OPEN 513       /* no transport is open */
#define ZEP_ST_BAD_ARGUMENT 514   /* a null or malformed argument */
#define ZEP_ST_IO 515             /* local I/O failure (state store, file) */
#define ZEP_ST_PROTOCOL 516       /* malformed or unexpected peer message */
#define ZEP_ST_CONNECT 517        /* remote controller unreachable */
#define ZEP_ST_TLS 518            /* TLS handshake or verification failed */
#define ZEP_ST_AUTH 519           /* login refused */
#define ZEP_ST_TIMEOUT 520        /* no answer in time */
#define ZEP_ST_NOT_FOUND 521      /* controller file or object unknown */
#define ZEP_ST_TOO_LARGE 522      /* request or reply larger than allowed */
#define ZEP_ST_STATE 523          /* controller state cannot be opened */
#define ZEP_ST_NOT_CONFIGURED 524 /* remote call without tpConfigure */
#define ZEP_ST_HOST_KEY 525       /* remote identity changed */
#define ZEP_ST_LOCKED 526         /* login locked out after failures */
#define ZEP_ST_DENIED 527         /* the login lacks the privilege */
#define ZEP_ST_REFUSED 528        /* remote controller refused the connection */
#define ZEP_ST_NO_REMOTE 529      /* remote transport not available in this build */
#define ZEP_ST_RESETTING 569      /* controller is being reset */

/* The firmware code of a command or object write that the login lacks the
 * privilege for (a remote card's refusal; never worth a retry). */
#define ZEP_FW_DENIED 13

#pragma pack(push, 1)
typedef struct TransportParams {
  int32_t controllerType;
  int32_t transportKind;
  int32_t credentialKind;
  char address[22];
  char userName[256];
  char password[256];
  char reserved[2];
  int32_t port;
  int32_t flagS;
} TransportParams;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(offsetof(TransportParams, controllerType) == 0, "layout");
static_assert(offsetof(TransportParams, transportKind) == 4, "layout");
static_assert(offsetof(TransportParams, credentialKind) == 8, "layout");
static_assert(offsetof(TransportParams, address) == 12, "layout");
static_assert(offsetof(TransportParams, userName) == 34, "layout");
static_assert(offsetof(TransportParams, password) == 290, "layout");
static_assert(offsetof(TransportParams, reserved) == 546, "layout");
static_assert(offsetof(TransportParams, port) == 548, "layout");
static_assert(offsetof(TransportParams, flagS) == 552, "layout");
static_assert(sizeof(TransportParams) == 556, "layout");
#endif

typedef struct LibzepInterface {
  void *unused0;
  void *unused1;
  void *unused2;
  int (*tpOpen)(void);
  int (*tpClose)(void);
  int (*sendRecCmd)(int type, const char *command, char *reply, int replySize, int *fwCode);
  int (*objectIdGet)(int type, int groupId, int objectId, int index, char *buf, int bufSize, int *fwStatus);
  int (*objectIdSet)(int type, int groupId, int objectId, int index, const char *value, int *fwStatus);
  int (*SetTimeOnKorva)(int type, int32_t utcTime, int32_t offset);
  int (*SetHostnameOnKorva)(int type, const char *name);
  int (*SetOsNameOnKorva)(int type, const char *name);
  int (*SetOsTypeOnKorva)(int type, uint32_t osType);
  void *unused12;
  int (*GetOsTime)(int32_t *utcTime, int32_t *offset);
  int (*GetOsHostname)(char *buf256);
  int (*GetOsName)(char *buf256);
  int (*GetOsType)(uint32_t *osType);
  int (*getFile)(int type, const char *localPath, const char *controllerFile);
  int (*putFile)(int type, const char *localPath, const char *controllerFile);
  void *unused19;
  void *unused20;
  int (*tpConfigure)(const TransportParams *p);
  int (*errorText)(int status, char *buf, int bufSize);
  int (*getTransportType)(const char *hostAddress, int *kind);
} LibzepInterface;

LibzepInterface *libzepGetInterface(int magic);

/* RFC 1321 MD5; after MD5Final the digest is the last 16 bytes of the context. */
typedef struct MD5_CTX {
  uint32_t count[2];
  uint32_t state[4];
  unsigned char buffer[64];
  unsigned char digest[16];
} MD5_CTX;

#ifdef __cplusplus
static_assert(sizeof(MD5_CTX) == 104, "layout");
#endif

void MD5Init(MD5_CTX *ctx);
void MD5Update(MD5_CTX *ctx, const unsigned char *input, unsigned int length);
void MD5Final(MD5_CTX *ctx);

#ifdef __cplusplus
}
#endif

#endif
