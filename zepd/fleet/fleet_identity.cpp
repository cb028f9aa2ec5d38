// SPDX-License-Identifier: Apache-2.0
#include "zepd/fleet/fleet_identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <string_view>

#include "common/safe_file.h"
#include "zepd/remote/server_identity.h"

namespace zep::zepd::fleet {
namespace {

// Makes a P-256 certificate authority in memory and uses it to sign a fresh key and certificate
// for each card. FleetCa::create builds the self-signed CA; issue then runs once per card, and
// both go through newCertificate and addExtension before signing. The results become PEM text
// through pemOf, and writePrivate stores a card's files and wipes the text. OpenSSL objects are
// held in unique_ptrs with this deleter, so early returns release them.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};

// Takes the oldest entry of the calling thread's OpenSSL error queue, so workers issuing at the
// same time don't see each other's errors. With an empty queue the text stays "unknown error".
std::string opensslReason() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The context carries both certificates because some values are derived from them: "hash" from the
// subject's public key, "keyid" from the issuer's key identifier. X509_add_ext stores a copy, so
// the local extension is still freed here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A certificate of ten years with a random serial and `key`'s public half.
std::unique_ptr<X509, Free> newCertificate(EVP_PKEY* key, const char* commonName) {
  std::unique_ptr<X509, Free> cert(X509_new());
  if (!cert) return cert;
  // Versions count from zero, so 2 means X.509 v3, which the extensions need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // Clears the top bit, so the DER integer needs no leading zero byte: a first byte of 0x9c
  // becomes 0x1c, and the serial fits in 16 bytes.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Starts an hour in the past, so a client whose clock runs slightly behind still accepts a new
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ZEP emulated fleet"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

std::string pemOf(bool (*emit)(BIO*, void*), void* object) {
  std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
  if (!bio || !emit(bio.get(), object)) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  if (size <= 0 || data == nullptr) return {};
  std::string text(data, static_cast<std::size_t>(size));
  // The buffer may hold a private key, so it is wiped before the BIO is freed. The returned copy
  // is left to the caller to wipe.
  OPENSSL_cleanse(data, text.size());
  return text;
}

bool emitKey(BIO* bio, void* k) {
  return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr) == 1;
}
bool emitCert(BIO* bio, void* c) { return PEM_write_bio_X509(bio, static_cast<X509*>(c)) == 1; }

// Empty text means pemOf failed and counts as a failed write. The text is taken by non-const
// reference so that the caller's own copy is wiped, whether or not the write worked.
bool writePrivate(const std::string& path, std::string& text) {
  zep::common::Replacement::Options options;
  options.mode = 0600;
  options.keepExistingMode = false;
  const bool ok = !text.empty() && zep::common::replaceFile(path, text, options);
  OPENSSL_cleanse(text.data(), text.size());
  return ok;
}

}  // namespace

// Defined here so that the header needs no OpenSSL types. The destructor must stay in this file
// too, because unique_ptr needs the complete type to delete it.
struct FleetCa::Parts {
  std::unique_ptr<EVP_PKEY, Free> key;
  std::unique_ptr<X509, Free> cert;
};

FleetCa::FleetCa(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// The key's memory is cleared by OpenSSL when it is freed.
FleetCa::~FleetCa() = default;

std::unique_ptr<FleetCa> FleetCa::create(std::string& reason) {
  auto parts = std::make_unique<Parts>();
  parts->key.reset(EVP_EC_gen("P-256"));
  if (parts->key) parts->cert = newCertificate(parts->key.get(), "ZEP fleet CA");
  if (!parts->cert) {
    reason = "CA key generation failed: " + opensslReason();
    return nullptr;
  }
  X509* cert = parts->cert.get();
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  // pathlen:0 lets this CA sign card certificates but no further CA below it. The subject key
  // identifier must be present before issue runs, since the cards' "keyid" extension is copied
  // from it. Signing comes last because the signature covers the names and extensions.
  if (!addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(cert, cert, NID_subject_key_identifier, "hash") ||
      X509_sign(cert, parts->key.get(), EVP_sha256()) == 0) {
    reason = "CA certificate creation failed: " + opensslReason();
    return nullptr;
  }
  return std::unique_ptr<FleetCa>(new FleetCa(std::move(parts)));
}

std::string FleetCa::certificatePem() const { return pemOf(emitCert, parts_->cert.get()); }

bool FleetCa::issue(const std::string& stateDir, const std::string& address, std::string& reason) const {
  std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, Free> cert = key ? newCertificate(key.get(), address.c_str()) : nullptr;
  if (!cert) {
    reason = "key generation failed: " + opensslReason();
    return false;
  }
  X509* ca = parts_->cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca));
  const std::string altName = "IP:" + address;
  // The address goes in as an IP entry, which is what clients compare when they connect by
  // address. The issuer passed here is the CA, while the subject is the card's certificate.
  if (!addExtension(cert.get(), ca, NID_subject_alt_name, altName.c_str()) ||
      !addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), ca, NID_authority_key_identifier, "keyid") ||
      X509_sign(cert.get(), parts_->key.get(), EVP_sha256()) == 0) {
    reason = "certificate creation failed: " + opensslReason();
    return false;
  }
  std::string keyText = pemOf(emitKey, key.get());
  std::string certText = pemOf(emitCert, cert.get());
  if (!writePrivate(stateDir + "/server.key", keyText) || !writePrivate(certificatePath(stateDir), certText)) {
    reason = "cannot write the key and certificate in " + stateDir;
    return false;
  }
  return true;
}

}  // namespace zep::zepd::fleet
