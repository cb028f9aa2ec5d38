/*
 * Passes three certificate subcommand handler names to the SPADM_NOT_BUILT macro.
 */
#include "xt/not_built.h"

SPADM_NOT_BUILT(spadm_cmd_sslcertupload)
SPADM_NOT_BUILT(spadm_cmd_sslcertdownload)
SPADM_NOT_BUILT(spadm_cmd_sslcsrgen)
