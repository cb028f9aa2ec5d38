// SPDX-License-Identifier: Apache-2.0
// Placeholder for handlers whose subcommand is not part of this build yet.
#pragma once

#include <cstdio>

#include "zep/zepctlxt.h"

[[nodiscard]] inline int spadm_not_built() {
  char text[160];
  std::snprintf(text, sizeof text, "%s ERROR: not available in this build\n", g_hdr);
  spadm_msg(SPADM_MSG_ERR, text);
  return SPADM_FAILURE;
}

#define SPADM_NOT_BUILT(handler) \
  extern "C" int handler(int, char **) { return spadm_not_built(); }
