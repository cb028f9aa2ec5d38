// SPDX-License-Identifier: Apache-2.0
// The card's certificate work, done for real with OpenSSL: key and CSR
// generation from the security settings, checks of a certificate handed to
// the card, and the particulars "sslcertview" shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zep::emu::ssl {

// The CSR's settings, as the cfgZepSec* objects hold them.
struct CsrSettings {
  std::string keySize;  // text as stored: "1024", "2048" or "4096"
  std::string commonName;
  std::string organization;
  std::string organizationUnit;
  std::string locality;
  std::string state;
  std::string country;  // two letters
  std::string email;
};

// Failure codes "sslcsrgen -s" reports after a generation that did not end
// with a CSR.
inline constexpr uint32_t kCsrBadKeySize = 0x40040010;
inline constexpr uint32_t kCsrNoCommonName = 0x40040011;
inline constexpr uint32_t kCsrBadSubject = 0x40040012;
inline constexpr uint32_t kCsrCryptoFailure = 0x40040013;

struct KeyAndCsr {
  std::string keyPem;  // PKCS#8, unencrypted: it never leaves the card
  std::string csrPem;
};

struct CsrOutcome {
  uint32_t failure = 0;  // 0, or one of the codes above
  KeyAndCsr result;
};

CsrOutcome generateCsr(const CsrSettings &settings);

// A certificate and the key it was made for: what a TLS server presents.
struct Identity {
  std::string certPem;
  std::string keyPem;
};

// A self-signed identity for a card that has none installed yet.
std::optional<Identity> selfSigned(const std::string &commonName);

// Checks a transferred server certificate (PEM or DER) against the key of
// the card's CSR. The certificate as PEM, or the reason it is refused.
struct CertCheck {
  std::string certPem;
  std::string refusal;  // empty when accepted
};
CertCheck checkServerCertificate(const std::string &data, const std::string &keyPem);

// Checks a certificate authority's certificate (PEM or DER).
CertCheck checkCaCertificate(const std::string &data);

// Subject, issuer, validity, serial number and SHA-1 fingerprint, labelled,
// or the bare values one a line when `bare` is set. Empty for a text that
// holds no certificate.
std::string describeCertificate(const std::string &certPem, bool bare);

}  // namespace zep::emu::ssl
