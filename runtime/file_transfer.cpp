// SPDX-License-Identifier: Apache-2.0
// Copying files to and from the controller's own file store ("sslcsr",
// "sslcert", "firmimg.bin"), over whichever transport the invocation opened.
#include "zep/zepctlxt_runtime.h"

namespace {

using Transfer = int (*)(int type, const char *localPath, const char *controllerFile);

[[nodiscard]] int transfer(Transfer LibzepInterface::*operation, const char *local, const char *remote) {
  if (pLibzep == nullptr || pLibzep->*operation == nullptr) return SPADM_FAILURE;
  const int status = (pLibzep->*operation)(3, local, remote);
  if (status != 0) return spadm_tp_err_msg(status);
  return 0;
}

}  // namespace

extern "C" int spadm_getfile(const char *local, const char *remote) {
  return transfer(&LibzepInterface::getFile, local, remote);
}

extern "C" int spadm_putfile(const char *local, const char *remote) {
  return transfer(&LibzepInterface::putFile, local, remote);
}
