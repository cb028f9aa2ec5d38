// SPDX-License-Identifier: Apache-2.0
// The TLS module's entry point: its table, and libzep4's counters lent to
// the code inside it.
#include "libzep/remote/transport.h"
#include "libzep/tls_module.h"

namespace zep::lib {
namespace {

const TlsHost* g_host = nullptr;

const TlsModule kModule = {
    kTlsModuleStamp,
    remote::configured,
    remote::configure,
    remote::open,
    remote::close,
    remote::closeForReopen,
    remote::getTransportType,
    remote::sendRecCmd,
    remote::objectIdGet,
    remote::objectIdSet,
    remote::setTimeOnCard,
    remote::setHostnameOnCard,
    remote::setOsNameOnCard,
    remote::setOsTypeOnCard,
    remote::getFile,
    remote::putFile,
    remote::errorText,
    emu::ssl::generateCsr,
    emu::ssl::selfSigned,
    emu::ssl::checkServerCertificate,
    emu::ssl::checkCaCertificate,
    emu::ssl::describeCertificate,
    emu::splitPrivateKeys,
};

}  // namespace

// The counters live in libzep4: the module counts there.
namespace stats {
void count(Counter which) noexcept {
  if (g_host != nullptr) g_host->count(which);
}
void report() noexcept {
  if (g_host != nullptr) g_host->report();
}
}  // namespace stats

}  // namespace zep::lib

extern "C" __attribute__((visibility("default"))) const zep::lib::TlsModule* zep_tls_module(
    const zep::lib::TlsHost* host) {
  if (host == nullptr || host->stamp != zep::lib::kTlsModuleStamp) return nullptr;
  zep::lib::g_host = host;
  return &zep::lib::kModule;
}
