// SPDX-License-Identifier: Apache-2.0
// The identifier this build gives itself towards the controller.
#include <cstdio>

#include "zep/zepctlxt_runtime.h"

extern "C" int spadm_getuid(char *out) {
  std::sprintf(out, "%s_%s", "zepctl", "LINUX");
  return 0;
}
