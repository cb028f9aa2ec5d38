// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "zep/zepctlxt.h"

#ifndef ZEPCTL_VERSION
// Prints the program's version; it must be a string literal to be joined below.
#define ZEPCTL_VERSION "0.0.0"
#endif

extern "C" int spadm_cmd_version(int, char **) {
  spadm_msg(SPADM_MSG_OUT, "zepctl version " ZEPCTL_VERSION "\n");
  return 0;
}
