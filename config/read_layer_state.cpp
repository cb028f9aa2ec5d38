// SPDX-License-Identifier: Apache-2.0
// Shared state of the configuration subcommands and the reading layer's
// small helpers.
#include <cstdarg>
#include <cstdio>

#include "config/read_layer.h"
#include "runtime/object_read.h"

extern "C" {
// Holds the globals that the configuration subcommands share and the helpers that use them.
// replyBuffer() looks at getOutputBuf on each call, and each setMessage() replaces the text left
// by the one before.
char *getOutputBuf = nullptr;
char getcfgMsg[GETCFG_MSG_SIZE] = "";
int bConfigFile = 0;
}

namespace zep::cfg {

bool namedAccess() { return (card_type & CARD_KORVA4) != 0 || g_spadmTransportType == ZEP_TRANSPORT_REMOTE_NEW; }

void printBlankOut() {
  spadm_msg(SPADM_MSG_OUT, "\r                                                                               \r");
}

char *replyBuffer() {
  // One static buffer serves all such calls, so a later reply overwrites an earlier one.
  static char own[GETCFG_OUTPUT_SIZE];
  return getOutputBuf != nullptr ? getOutputBuf : own;
}

int objectGet(int groupId, int objectId, int index, char *buf, int size, int *fwStatus) {
  return zep::runtime::readObject(groupId, objectId, index, buf, size, fwStatus);
}

void setMessage(const char *form, ...) {
  va_list args;
  va_start(args, form);
  // A longer text is cut to GETCFG_MSG_SIZE - 1 characters.
  std::vsnprintf(getcfgMsg, sizeof getcfgMsg, form, args);
  va_end(args);
}

int failedToAllocate() noexcept {
  setMessage("Failed to allocate memory");
  return GETCFG_NO_MEMORY;
}

}  // namespace zep::cfg
