// SPDX-License-Identifier: Apache-2.0
// sslcertview as an exported handler: the subcommand line goes to the
// firmware as typed, which prints the certificate's particulars.

#include "commands/ssl_common.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace {

[[nodiscard]] int run(int argc, char **argv) {
  if ((card_type & CARD_KORVA4) == 0 && verifyZepFwVer(zep::ssl::kLowestFirmware) != 0) return SPADM_FAILURE;
  char line[SPADM_CMD_LEN];
  spadm_cmdcat(argc, argv, line);
  const zep::ssl::Exchange answer = zep::ssl::exchange(line);
  if (answer.status != 0) return spadm_tp_err_msg(answer.status);
  const char *text = answer.fwCode != 0 && answer.reply.empty() ? "ERROR" : answer.reply.c_str();
  return spadm_cmd_exit_msg(answer.fwCode, text);
}

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_sslcertview(int argc, char **argv) {
  return zep::runtime::guarded([&] { return run(argc, argv); }, zep::runtime::Failure::outOfMemory);
}
