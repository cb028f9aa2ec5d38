// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension's controller-log subcommands: the routine
 * that takes the trailing number out of a firmware reply. */
#ifndef ZEP_ZEPCTLXT_LOGS_H
#define ZEP_ZEPCTLXT_LOGS_H

#include <stdint.h>

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the last run of digits in `text`, stores its value (automatic base)
 * through `value` and ends `text` just before the run. 0 when a number was
 * found, 1 when `text` is empty or holds no digit (`value` untouched). */
ZEP_EXPORT int spadm_util_find_num(char *text, uint32_t *value);

#ifdef __cplusplus
}
#endif

#endif
