// SPDX-License-Identifier: Apache-2.0
/* Exports of the firmware update subcommand: the image name each platform
 * accepts and the helpers fwupdate is built from. */
#ifndef ZEP_ZEPCTLXT_FWUPDATE_H
#define ZEP_ZEPCTLXT_FWUPDATE_H

#include <stdint.h>

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One row of filenameTbl: a platform number (the card's GENPLATTYPE) and the
 * only image file name that platform accepts. */
typedef struct FwupdFilenameRow {
  int32_t platform;
  const char *name;
} FwupdFilenameRow;

#define FWUPD_FILENAME_ROWS 6
#define FWUPD_FILENAME_END 6 /* platform number of the closing row */

ZEP_EXPORT extern const FwupdFilenameRow filenameTbl[FWUPD_FILENAME_ROWS];

/* 0 when the file name of `path` is the one the card's platform requires;
 * 255 after a message. */
ZEP_EXPORT int verifyFwupdFilename(const char *path);

/* fwupdate -S: not provided on this OS; 255 after a message. */
ZEP_EXPORT int fwupdStatusPoll(void);

/* Not provided on this OS; prints a note and returns 0. */
ZEP_EXPORT int spadm_repair_mode(void);

#ifdef __cplusplus
}
#endif

#endif
