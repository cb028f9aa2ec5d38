// SPDX-License-Identifier: Apache-2.0
/* Exports of the zepctl extension's SSL certificate, alert-test and self-test
 * handlers that the subcommand table does not route to (their callers are
 * outside the extension). The routed handlers are declared in zepctlxt.h. */
#ifndef ZEP_ZEPCTLXT_SSL_H
#define ZEP_ZEPCTLXT_SSL_H

#include "zep/zepctlxt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Certificate types of -t. */
#define SPADM_CERT_SERVER 1
#define SPADM_CERT_AD_CA 2

/* Size of the local file name buffers: at most 159 characters. */
#define SPADM_SSL_FILENAME_LEN 160

/* CSR status values reported by "sslcsrgen -s". */
#define SPADM_CSR_READY 0x0u
#define SPADM_CSR_IN_PROGRESS 0x40040006u

/* Shows a certificate: the subcommand line as typed goes to the firmware
 * (after the firmware level check on every card but a Korva 4). */
ZEP_EXPORT int spadm_cmd_sslcertview(int argc, char **argv);

/* The whole argument vector, element 0 included, as one command line. */
ZEP_EXPORT int spadm_cmd_selftest(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_setps(int argc, char **argv);
ZEP_EXPORT int spadm_cmd_getps(int argc, char **argv);

/* Sends the debug command "hwstatus" and prints its reply. */
ZEP_EXPORT int spadm_cmd_hwstatus(int argc, char **argv);

/* Reads and interprets the self-test state; options "vpt:c". */
ZEP_EXPORT int spadm_cmd_selftest_status(int argc, char **argv);

/* Reads the firmware property `name` ("propget") and stores the hexadecimal
 * number after the first '=' of the reply in *value: 0, or 255 after the
 * failure message. */
ZEP_EXPORT int test_prop(const char *name, int *value);

#ifdef __cplusplus
}
#endif

#endif
