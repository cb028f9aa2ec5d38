// SPDX-License-Identifier: Apache-2.0
// The help's exported buffers: one command name and one description taken
// from a firmware reply, and the line being printed.
#include "common/bounded_copy.h"
#include "xt/help_print.h"
#include "zep/zepctlxt_runtime.h"

extern "C" {
char szCommand[SPADM_HELP_COMMAND_LEN];
char szDescription[SPADM_HELP_DESCRIPTION_LEN];
char szMsgBuf[SPADM_HELP_LINE_LEN];
}

namespace zep::xt {

void helpPrint(int level, std::string_view text) {
  zep::common::boundedCopy(text, szMsgBuf);
  spadm_msg(level, szMsgBuf);
}

}  // namespace zep::xt
