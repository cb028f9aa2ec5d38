// SPDX-License-Identifier: Apache-2.0
// Firmware update helpers that this OS does not provide.
#include "commands/fwupdate_request.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_fwupdate.h"

extern "C" int fwupdStatusPoll(void) {
  return zep::fwupdate::reportError("%s  fwupdStatusPoll is not implimited for this OS\n");
}

extern "C" int spadm_repair_mode(void) {
  char text[zep::fwupdate::kMessageSize];
  boundedFormat(text, sizeof text, "%s is not supported for this OS.\n", g_hdr);
  spadm_msg(SPADM_MSG_FAIL, text);
  return 0;
}
