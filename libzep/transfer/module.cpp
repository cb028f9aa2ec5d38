// SPDX-License-Identifier: Apache-2.0
// The transfer module's entry point and its table.
#include "libzep/transfer_module.h"

namespace zep::lib {
namespace {

const TransferModule kModule = {
    .stamp = kTransferModuleStamp,
    .sendMail = emu::smtp::send,
    .tftpGet = emu::tftpGet,
};

}  // namespace
}  // namespace zep::lib

extern "C" __attribute__((visibility("default"))) const zep::lib::TransferModule *zep_transfer_module(
    const zep::lib::TransferHost *host) {
  if (host == nullptr || host->stamp != zep::lib::kTransferModuleStamp) return nullptr;
  return &zep::lib::kModule;
}
