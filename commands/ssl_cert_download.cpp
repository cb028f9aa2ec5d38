// SPDX-License-Identifier: Apache-2.0
// sslcertdownload: has the firmware prepare one of its certificates and
// fetches it into a local file.

#include "commands/ssl_cert_options.h"
#include "runtime/guarded.h"
#include "zep/zepctlxt_runtime.h"

namespace {

constexpr char kPrepare[] = "sslcertget ";
constexpr int kAttempts = 5;
constexpr int kAttemptWait = 3;
// The firmware's answer when it cannot hand out certificates at all.
constexpr int kNotSupported = 1;

[[nodiscard]] int run(int argc, char **argv) {
  zep::ssl::Request request;
  if (zep::ssl::prepareCertRequest(request, kPrepare, argc, argv) != 0) return SPADM_FAILURE;
  const zep::ssl::Exchange answer = zep::ssl::exchange(request.command);
  if (answer.status != 0) return spadm_tp_err_msg(answer.status);
  if (answer.fwCode == kNotSupported) {
    spadm_msg(SPADM_MSG_FAIL, "ERROR: SSL certificate download is not supported on the target ZEP\n");
    return 1;
  }
  if (answer.fwCode != 0) return spadm_tp_err_msg(answer.fwCode);
  int status = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The firmware writes the certificate out in the background.
    spadm_delay(kAttemptWait);
    status = spadm_getfile(request.localFile, zep::ssl::kCertFile);
    if (status == 0) {
      spadm_msg(SPADM_MSG_OUT, "SSL certificate successfully downloaded from the ZEP\n");
      return 0;
    }
  }
  return spadm_tp_err_msg(status);
}

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_sslcertdownload(int argc, char **argv) {
  return zep::runtime::guarded([&] { return run(argc, argv); }, zep::runtime::Failure::outOfMemory);
}
