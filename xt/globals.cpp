// SPDX-License-Identifier: Apache-2.0
// Process-wide state of the extension. Most of it is reset by every
// invocation; pLibzep, the header, the remote transport kind and the
// transport-open flag outlive one.
#include "zep/zepctlxt.h"

extern "C" {

int g_verbo = 0;
int g_log = 0;
char g_logfile[160] = "zepctl.log";
FILE *g_fp = nullptr;
int g_tp_tout = 10;
int g_bRemote = 0;
int card_type = 0;
int g_spadmTransportType = 2;
int g_tolmType = SPADM_CONTROLLER_TYPE;
char g_hdr_str[80] = "";
char *g_hdr = g_hdr_str;
char msg[256];
LibzepInterface *pLibzep = nullptr;

// The option scanner's own state: the extension is linked -Bsymbolic, so these
// never alias the host's libc getopt variables.
int optind = 1;
char *optarg = nullptr;
int opterr = 1;

}  // extern "C"
