// SPDX-License-Identifier: Apache-2.0
// The emulated card's transfers as libzep4 makes them: through the TLS
// module (libcurl is linked there), loaded by the first test mail or TFTP
// fetch of the local card. Without the module each fails with the reason.
#include "libzep/tls_module.h"

namespace zep::emu {
namespace smtp {

std::string send(const std::string& server, uint16_t port, const Mail& mail, int timeoutSeconds) {
  if (const auto* m = lib::tlsModule()) return m->sendMail(server, port, mail, timeoutSeconds);
  return "the mail client cannot be loaded: " + lib::tlsModuleError();
}

}  // namespace smtp

TftpResult tftpGet(const std::string& host, uint16_t port, const std::string& file, const TftpLimits& limits) {
  if (const auto* m = lib::tlsModule()) return m->tftpGet(host, port, file, limits);
  TftpResult failed;
  failed.error = "the TFTP client cannot be loaded: " + lib::tlsModuleError();
  return failed;
}

}  // namespace zep::emu
