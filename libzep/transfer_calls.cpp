// SPDX-License-Identifier: Apache-2.0
// The emulated card's transfers as libzep4 makes them: through the transfer
// module (libcurl is linked there), loaded by the first mail or TFTP fetch
// of the local card. Without the module each fails with the reason.
#include "libzep/module_loader.h"
#include "libzep/transfer_module.h"

namespace zep::lib {
namespace {

const TransferHost kHost = {kTransferModuleStamp};

const LoadedModule<TransferModule> &loaded() {
  static const LoadedModule<TransferModule> once =
      loadModule<TransferModule>(kTransferModuleName, kTransferModuleEntry, &kHost);
  return once;
}

}  // namespace

const TransferModule *transferModule() { return loaded().module; }
const std::string &transferModuleError() { return loaded().error; }

}  // namespace zep::lib

namespace zep::emu {
namespace smtp {

std::string send(const std::string &server, uint16_t port, const Mail &mail, int timeoutSeconds) {
  if (const auto *m = lib::transferModule()) return m->sendMail(server, port, mail, timeoutSeconds);
  return "the mail client cannot be loaded: " + lib::transferModuleError();
}

}  // namespace smtp

TftpResult tftpGet(const std::string &host, uint16_t port, const std::string &file, const TftpLimits &limits) {
  if (const auto *m = lib::transferModule()) return m->tftpGet(host, port, file, limits);
  TftpResult failed;
  failed.error = "the TFTP client cannot be loaded: " + lib::transferModuleError();
  return failed;
}

}  // namespace zep::emu
