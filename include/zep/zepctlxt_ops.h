// SPDX-License-Identifier: Apache-2.0
/* Exports of the controller-operation subcommands (host parameters and time,
 * resets, dumps and switches) that the subcommand table does not route to. */
#ifndef ZEP_ZEPCTLXT_OPS_H
#define ZEP_ZEPCTLXT_OPS_H

#include <stdio.h>

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kept for callers that still link it; does nothing and returns 0. */
ZEP_EXPORT int spadm_cmd_sync_vnc(int argc, char **argv);

/* Puts out the boxed dump section header for `name`: at level 1 when `file`
 * is null, else into `file`. 0, or 255 after a message when the header could
 * not be written whole. */
ZEP_EXPORT int tolmcdump_print_header(const char *name, FILE *file);

/* One dump section: the header, then `command` sent as the whole firmware
 * command line and its reply. Returns the firmware code, the transport status
 * when the exchange failed, or 255 when writing `file` failed. */
ZEP_EXPORT int tolmcdump_cmd(const char *command, FILE *file);

#ifdef __cplusplus
}
#endif

#endif
