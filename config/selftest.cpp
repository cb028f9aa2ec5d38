// SPDX-License-Identifier: Apache-2.0
// The self-test handlers that pass their command line through, and the
// hardware status debug command.
#include <cstring>

#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"
#include "zep/zepctlxt_ssl.h"

namespace {

// The reply of "hwstatus" is shown from a buffer of this size.
constexpr size_t kHwStatusReply = 512;

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_selftest(int argc, char **argv) {
  return zep::runtime::guarded([&] { return spadm_sendcommand(argc, argv); });
}

extern "C" ZEP_EXPORT int spadm_cmd_setps(int argc, char **argv) {
  return zep::runtime::guarded([&] { return spadm_sendcommand(argc, argv); });
}

extern "C" ZEP_EXPORT int spadm_cmd_getps(int argc, char **argv) {
  return zep::runtime::guarded([&] { return spadm_sendcommand(argc, argv); });
}

extern "C" ZEP_EXPORT int spadm_cmd_hwstatus(int, char **) {
  char reply[SPADM_REPLY_LEN];
  reply[0] = '\0';
  int fwCode = 0;
  const int status = k3debug_cmd("hwstatus", reply, &fwCode);
  if (status != 0) return spadm_tp_err_msg(status);
  // A longer report is cut where its buffer ends.
  reply[kHwStatusReply - 1] = '\0';
  return spadm_cmd_exit_msg(fwCode, reply);
}
