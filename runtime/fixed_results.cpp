// SPDX-License-Identifier: Apache-2.0
// Operations of other controller generations that this build does not
// perform. Each keeps its place and the code tp_err_tbl names it by.
#include "zep/zepctlxt_runtime.h"

extern "C" {

int send_rec_xmlcmd(...) { return 10; }
int write_to_korva3(...) { return 11; }
int read_from_korva3(...) { return 12; }
int file_to_tolmcmbox(...) { return 13; }
int send_get_bios_cmd(...) { return 0; }
int build_test_file(...) { return 0; }
int GetPathFromReg(...) { return 1; }

}  // extern "C"
