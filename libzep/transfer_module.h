// SPDX-License-Identifier: Apache-2.0
// The controller library's transfer module, libzep4-transfer.so.6: the
// emulated card's alert mail and firmware fetch, made with libcurl. libzep4
// loads it on the local card's first test or alert mail or TFTP fetch, found
// as the TLS module is (module_loader.h), so no other invocation loads
// libcurl and what it brings. Built from the same tree as libzep4: a module
// of another build is refused by its stamp.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/smtp_client.h"
#include "emulator/tftp_client.h"

namespace zep::lib {

inline constexpr char kTransferModuleName[] = "libzep4-transfer.so.6";
inline constexpr char kTransferModuleEntry[] = "zep_transfer_module";
// Changed with every change of the table below.
inline constexpr int kTransferModuleStamp = 1;

struct TransferHost {
  int stamp;
};

struct TransferModule {
  int stamp;
  std::string (*sendMail)(const std::string &server, uint16_t port, const emu::smtp::Mail &mail, int timeoutSeconds);
  emu::TftpResult (*tftpGet)(const std::string &host, uint16_t port, const std::string &file,
                             const emu::TftpLimits &limits);
};

// libzep4's side: the module, loaded at the first call; null when it cannot
// be, with the reason in transferModuleError().
const TransferModule *transferModule();
const std::string &transferModuleError();

}  // namespace zep::lib
