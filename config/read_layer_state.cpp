// SPDX-License-Identifier: Apache-2.0
// Shared state of the configuration subcommands and the reading layer's
// small helpers.
#include <cstdarg>
#include <cstdio>

#include "config/read_layer.h"

extern "C" {
char *getOutputBuf = nullptr;
char getcfgMsg[GETCFG_MSG_SIZE] = "";
int bConfigFile = 0;
}

namespace zep::cfg {

bool namedAccess() { return (card_type & CARD_KORVA4) != 0 || g_spadmTransportType == 4; }

void printBlankOut() {
  spadm_msg(SPADM_MSG_OUT,
            "\r                                                                               \r");
}

char *replyBuffer() {
  static char own[GETCFG_OUTPUT_SIZE];
  return getOutputBuf != nullptr ? getOutputBuf : own;
}

int objectGet(int groupId, int objectId, int index, char *buf, int size, int *fwStatus) {
  *fwStatus = 0;
  if (pLibzep == nullptr || pLibzep->objectIdGet == nullptr) return ZEP_ST_NOT_OPEN;
  int status = pLibzep->objectIdGet(g_tolmType, groupId, objectId, index, buf, size, fwStatus);
  if (size > 0) buf[size - 1] = '\0';
  return status;
}

void setMessage(const char *form, ...) {
  va_list args;
  va_start(args, form);
  std::vsnprintf(getcfgMsg, sizeof getcfgMsg, form, args);
  va_end(args);
}

}  // namespace zep::cfg
