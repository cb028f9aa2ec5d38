// SPDX-License-Identifier: Apache-2.0
// The emulated card's certificate work as libzep4 makes it: through the TLS
// module, loaded by the first certificate command or file handed to the
// local card. Without the module each answers as a failure of the crypto
// library would.
#include "libzep/tls_module.h"

namespace zep::emu {
namespace ssl {

CsrOutcome generateCsr(const CsrSettings& settings) {
  if (const auto* m = lib::tlsModule()) return m->generateCsr(settings);
  return {kCsrCryptoFailure, {}};
}

std::optional<Identity> selfSigned(const std::string& commonName) {
  if (const auto* m = lib::tlsModule()) return m->selfSigned(commonName);
  return std::nullopt;
}

CertCheck checkServerCertificate(const std::string& data, const std::string& keyPem) {
  if (const auto* m = lib::tlsModule()) return m->checkServerCertificate(data, keyPem);
  return {{}, "the certificate support cannot be loaded: " + lib::tlsModuleError()};
}

CertCheck checkCaCertificate(const std::string& data) {
  if (const auto* m = lib::tlsModule()) return m->checkCaCertificate(data);
  return {{}, "the certificate support cannot be loaded: " + lib::tlsModuleError()};
}

std::string describeCertificate(const std::string& certPem, bool bare) {
  if (const auto* m = lib::tlsModule()) return m->describeCertificate(certPem, bare);
  return {};
}

}  // namespace ssl

KeySplit splitPrivateKeys(std::string_view data) {
  if (const auto* m = lib::tlsModule()) return m->splitPrivateKeys(data);
  // No way to tell a DER key: the file is refused as one, never kept whole.
  KeySplit refused;
  refused.derKey = true;
  return refused;
}

}  // namespace zep::emu
