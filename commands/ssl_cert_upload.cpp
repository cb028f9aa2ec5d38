// SPDX-License-Identifier: Apache-2.0
// sslcertupload: sends a local certificate file to the card and has the
// firmware install it.
#include <cstdio>

#include "commands/ssl_cert_options.h"
#include "runtime/guarded.h"
#include "xt/bounded_format.h"
#include "zep/zepctlxt_runtime.h"

namespace {

constexpr char kInstall[] = "sslcertdownload ";
constexpr int kSends = 6;  // the first try and five retries, for both steps
constexpr int kRetryWait = 3;

[[nodiscard]] bool readable(const char *path) {
  FILE *file = spadm_open(path, "r");
  if (file == nullptr) return false;
  spadm_close(file);
  return true;
}

// A refusal for want of privilege is the same on every try: it ends the
// retries at once (spadm_putfile has reported it).
[[nodiscard]] int transfer(const char *localFile) {
  int status = 0;
  for (int attempt = 0; attempt < kSends; ++attempt) {
    if (attempt > 0) spadm_delay(kRetryWait);
    status = spadm_putfile(localFile, zep::ssl::kCertFile);
    if (status == 0) return 0;
    if (status == ZEP_ST_DENIED) return status;
  }
  return spadm_tp_err_msg(status);
}

[[nodiscard]] int install(const char *command) {
  zep::ssl::Exchange answer;
  for (int attempt = 0; attempt < kSends; ++attempt) {
    if (attempt > 0) spadm_delay(kRetryWait);
    answer = zep::ssl::exchange(command);
    if (answer.status != 0) return spadm_tp_err_msg(answer.status);
    if (answer.fwCode == 0) {
      spadm_msg(SPADM_MSG_OUT, "SSL certificate successfully uploaded to ZEP\n");
      return 0;
    }
    if (answer.fwCode == ZEP_FW_DENIED) break;
  }
  if (answer.reply.empty()) {
    char text[SPADM_CMD_LEN];
    boundedFormat(text, sizeof text, "ERROR sending upload request to firmware, rc = %08x\n",
                  static_cast<unsigned>(answer.fwCode));
    answer.reply = text;
  }
  return spadm_cmd_exit_msg(answer.fwCode, answer.reply.c_str());
}

[[nodiscard]] int run(int argc, char **argv) {
  zep::ssl::Request request;
  if (zep::ssl::prepareCertRequest(request, kInstall, argc, argv) != 0) return SPADM_FAILURE;
  if (!readable(request.localFile)) {
    char text[SPADM_CMD_LEN + SPADM_SSL_FILENAME_LEN];
    boundedFormat(text, sizeof text, "%s ERROR: cannot open ssl certificate file \"%s\"\n", g_hdr, request.localFile);
    spadm_msg(SPADM_MSG_ERR, text);
    return SPADM_FAILURE;
  }
  if (const int status = transfer(request.localFile); status != 0) return status;
  return install(request.command);
}

}  // namespace

extern "C" ZEP_EXPORT int spadm_cmd_sslcertupload(int argc, char **argv) {
  return zep::runtime::guarded([&] { return run(argc, argv); }, zep::runtime::Failure::outOfMemory);
}
