// SPDX-License-Identifier: Apache-2.0
#include "emulator/ssl_crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string_view>

#include "common/openssl_ptr.h"

namespace zep::emu::ssl {

namespace {

using Key = common::EvpPkeyPtr;
using Request = common::X509ReqPtr;
using Cert = common::X509Ptr;
using Bio = common::BioPtr;
using Name = common::X509NamePtr;

constexpr int kKeySizes[] = {1024, 2048, 4096};
constexpr long kSelfSignedDays = 3650;

Bio memoryBio() { return Bio(BIO_new(BIO_s_mem())); }

Bio readBio(const std::string &data) { return Bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size()))); }

std::string bioText(BIO *bio) {
  char *data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::optional<int> keyBits(const std::string &text) {
  for (int bits : kKeySizes) {
    if (text == std::to_string(bits)) return bits;
  }
  return std::nullopt;
}

// One subject entry; an empty value is left out.
bool addEntry(X509_NAME *name, const char *field, const std::string &value) {
  if (value.empty()) return true;
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(value.c_str()),
                                    -1, -1, 0) == 1;
}

bool fillSubject(X509_NAME *name, const CsrSettings &s) {
  struct Entry {
    const char *field;
    const std::string &value;
  };
  const Entry entries[] = {
      {"C", s.country},           {"ST", s.state},      {"L", s.locality},        {"O", s.organization},
      {"OU", s.organizationUnit}, {"CN", s.commonName}, {"emailAddress", s.email}};
  for (const Entry &e : entries) {
    if (!addEntry(name, e.field, e.value)) return false;
  }
  return true;
}

std::string keyPem(EVP_PKEY *key) {
  Bio out = memoryBio();
  if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  return bioText(out.get());
}

std::string certPem(X509 *cert) {
  Bio out = memoryBio();
  if (!out || PEM_write_bio_X509(out.get(), cert) != 1) return {};
  return bioText(out.get());
}

Key readKey(const std::string &pem) {
  Bio in = readBio(pem);
  return Key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

// A certificate in PEM or, failing that, DER form.
Cert readCert(const std::string &data) {
  Bio in = readBio(data);
  if (!in) return nullptr;
  if (X509 *pem = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) return Cert(pem);
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  return Cert(d2i_X509(nullptr, &bytes, static_cast<long>(data.size())));
}

std::string nameText(const X509_NAME *name) {
  Bio out = memoryBio();
  if (!out) return {};
  X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  return bioText(out.get());
}

std::string timeText(const ASN1_TIME *time) {
  Bio out = memoryBio();
  if (!out) return {};
  ASN1_TIME_print(out.get(), time);
  return bioText(out.get());
}

std::string serialText(X509 *cert) {
  const ASN1_INTEGER *serial = X509_get0_serialNumber(cert);
  common::BignumPtr number(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!number) return {};
  char *hex = BN_bn2hex(number.get());
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  return text;
}

std::string fingerprint(X509 *cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha1(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0f];
  }
  return text;
}

bool expired(X509 *cert) { return X509_cmp_current_time(X509_get0_notAfter(cert)) < 0; }

}  // namespace

CsrOutcome generateCsr(const CsrSettings &settings) {
  CsrOutcome outcome;
  const std::optional<int> bits = keyBits(settings.keySize);
  if (!bits) {
    outcome.failure = kCsrBadKeySize;
    return outcome;
  }
  if (settings.commonName.empty()) {
    outcome.failure = kCsrNoCommonName;
    return outcome;
  }
  if (settings.country.size() != 2) {
    outcome.failure = kCsrBadSubject;
    return outcome;
  }
  Key key(EVP_RSA_gen(static_cast<unsigned>(*bits)));
  Request request(X509_REQ_new());
  if (!key || !request || X509_REQ_set_version(request.get(), 0) != 1) {
    outcome.failure = kCsrCryptoFailure;
    return outcome;
  }
  if (!fillSubject(X509_REQ_get_subject_name(request.get()), settings)) {
    outcome.failure = kCsrBadSubject;
    return outcome;
  }
  Bio out = memoryBio();
  if (X509_REQ_set_pubkey(request.get(), key.get()) != 1 ||
      X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0 || !out ||
      PEM_write_bio_X509_REQ(out.get(), request.get()) != 1) {
    outcome.failure = kCsrCryptoFailure;
    return outcome;
  }
  outcome.result.csrPem = bioText(out.get());
  outcome.result.keyPem = keyPem(key.get());
  if (outcome.result.keyPem.empty()) outcome.failure = kCsrCryptoFailure;
  return outcome;
}

std::optional<Identity> selfSigned(const std::string &commonName) {
  Key key(EVP_RSA_gen(2048));
  Cert cert(X509_new());
  Name name(X509_NAME_new());
  if (!key || !cert || !name) return std::nullopt;
  const std::string cn = commonName.empty() ? "zep" : commonName;
  if (!addEntry(name.get(), "CN", cn) || !addEntry(name.get(), "O", "ZEP Remote Access Controller") ||
      X509_set_version(cert.get(), 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), kSelfSignedDays * 24 * 3600) == nullptr ||
      X509_set_subject_name(cert.get(), name.get()) != 1 || X509_set_issuer_name(cert.get(), name.get()) != 1 ||
      X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
    return std::nullopt;
  }
  Identity identity{certPem(cert.get()), keyPem(key.get())};
  if (identity.certPem.empty() || identity.keyPem.empty()) return std::nullopt;
  return identity;
}

CertCheck checkServerCertificate(const std::string &data, const std::string &keyPemText) {
  CertCheck check;
  Cert cert = readCert(data);
  if (!cert) {
    check.refusal = "ERROR: the file is not a valid X.509 certificate\n";
    return check;
  }
  Key key = readKey(keyPemText);
  if (!key) {
    check.refusal = "ERROR: no CSR has been generated on this ZEP; generate one with sslcsrgen\n";
    return check;
  }
  if (EVP_PKEY_eq(X509_get0_pubkey(cert.get()), key.get()) != 1) {
    check.refusal = "ERROR: the certificate does not match the key of the ZEP's CSR\n";
    return check;
  }
  if (expired(cert.get())) {
    check.refusal = "ERROR: the certificate has expired\n";
    return check;
  }
  check.certPem = certPem(cert.get());
  return check;
}

CertCheck checkCaCertificate(const std::string &data) {
  CertCheck check;
  Cert cert = readCert(data);
  if (!cert) {
    check.refusal = "ERROR: the file is not a valid X.509 certificate\n";
    return check;
  }
  if (X509_check_ca(cert.get()) == 0) {
    check.refusal = "ERROR: the certificate is not a certificate authority's certificate\n";
    return check;
  }
  if (expired(cert.get())) {
    check.refusal = "ERROR: the certificate has expired\n";
    return check;
  }
  check.certPem = certPem(cert.get());
  return check;
}

std::string describeCertificate(const std::string &certPemText, bool bare) {
  Cert cert = readCert(certPemText);
  if (!cert) return {};
  struct Line {
    const char *label;
    std::string value;
  };
  const Line lines[] = {
      {"Subject          : ", nameText(X509_get_subject_name(cert.get()))},
      {"Issuer           : ", nameText(X509_get_issuer_name(cert.get()))},
      {"Valid From       : ", timeText(X509_get0_notBefore(cert.get()))},
      {"Valid To         : ", timeText(X509_get0_notAfter(cert.get()))},
      {"Serial Number    : ", serialText(cert.get())},
      {"SHA1 Fingerprint : ", fingerprint(cert.get())},
  };
  std::string text;
  for (const Line &line : lines) text += (bare ? "" : line.label) + line.value + "\n";
  return text;
}

}  // namespace zep::emu::ssl
