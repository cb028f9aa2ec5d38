// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/server_identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "common/openssl_ptr.h"
#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/sql.h"
#include "emulator/ssl_store.h"
#include "proto/revision.h"

namespace zep::zepd {
namespace emu = zep::emu;
namespace {

std::string keyPath(const std::string& dir) { return dir + "/server.key"; }

std::string opensslReason() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  common::X509ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Replaced through the safe file routine, so a half-made identity never
// loads and nothing is written through a planted link, FIFO or device.
bool writePem(const std::string& path, mode_t mode, bool (*emit)(BIO*, void*), void* object) {
  common::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !emit(bio.get(), object)) return false;
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  if (size < 0 || data == nullptr) return false;
  zep::common::Replacement::Options options;
  options.mode = mode;
  options.keepExistingMode = false;
  const std::string_view text(data, static_cast<std::size_t>(size));
  const bool ok = zep::common::replaceFile(path, text, options);
  OPENSSL_cleanse(data, text.size());
  return ok;
}

}  // namespace

std::string certificatePath(const std::string& stateDir) { return stateDir + "/server.crt"; }

bool ensureServerIdentity(const std::string& stateDir, std::string& reason) {
  std::error_code ec;
  if (std::filesystem::exists(keyPath(stateDir), ec) && std::filesystem::exists(certificatePath(stateDir), ec)) {
    return true;
  }
  return createServerIdentity(stateDir, reason);
}

bool removeServerIdentity(const std::string& stateDir) {
  std::error_code ec;
  std::filesystem::remove(keyPath(stateDir), ec);
  const bool keyGone = !ec;
  std::filesystem::remove(certificatePath(stateDir), ec);
  return keyGone && !ec;
}

bool createServerIdentity(const std::string& stateDir, std::string& reason) {
  common::EvpPkeyPtr key(EVP_EC_gen("P-256"));
  common::X509Ptr cert(X509_new());
  if (!key || !cert) {
    reason = "key generation failed: " + opensslReason();
    return false;
  }
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (FILE* random = std::fopen("/dev/urandom", "rb")) {
    if (std::fread(serial, 1, sizeof serial, random) != sizeof serial) serial[0] = 1;
    std::fclose(random);
  }
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  char host[256] = "localhost";
  gethostname(host, sizeof host - 1);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ZEP emulated card"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  std::string altNames = "DNS:localhost,IP:127.0.0.1,IP:::1";
  if (std::string(host) != "localhost") altNames += ",DNS:" + std::string(host);
  if (!addExtension(cert.get(), NID_subject_alt_name, altNames.c_str()) ||
      !addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    reason = "certificate creation failed: " + opensslReason();
    return false;
  }
  auto emitKey = [](BIO* bio, void* k) {
    return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  };
  auto emitCert = [](BIO* bio, void* c) { return PEM_write_bio_X509(bio, static_cast<X509*>(c)) == 1; };
  if (!writePem(keyPath(stateDir), 0600, emitKey, key.get()) ||
      !writePem(certificatePath(stateDir), 0600, emitCert, cert.get())) {
    reason = "cannot write the key and certificate in " + stateDir;
    return false;
  }
  return true;
}

// The card's current server identity (emulator/ssl_store.h) for every
// handshake, so a certificate installed with "sslcertdownload -t 1" is
// presented from the next connection on; the files loaded at start stay in
// use when it cannot be read. What decides it (the card's server certificate
// row and the pair in the state directory) is looked at per handshake with
// one prepared query and two stat calls; the PEM text is read and parsed
// again only when that changed.
class IdentityCache {
 public:
  ~IdentityCache() = default;
  explicit IdentityCache(std::string stateDir) : stateDir_(std::move(stateDir)) {}

  // The SSL certificate callback's answer: 1 to go on, 0 to fail the handshake.
  int present(SSL* ssl) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> now = fingerprint();
    if (!now || *now != fingerprint_ || !loaded_) {
      load();
      fingerprint_ = now.value_or(std::string());
      loaded_ = now.has_value();
    }
    if (!cert_ || !key_) return 1;
    // The card's own pair may be of another key type, which would otherwise
    // stay beside the installed one and could still be chosen.
    SSL_certs_clear(ssl);
    return SSL_use_certificate(ssl, cert_.get()) == 1 && SSL_use_PrivateKey(ssl, key_.get()) == 1 ? 1 : 0;
  }

 private:
  static void appendFile(std::string& out, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      out += "-;";
      return;
    }
    out += std::to_string(st.st_ino) + "," + std::to_string(st.st_size) + "," + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec) + "," + std::to_string(st.st_ctim.tv_nsec) + ";";
  }

  // Nothing when the card cannot be asked (then every handshake reads it).
  std::optional<std::string> fingerprint() {
    try {
      if (!db_) db_ = std::make_unique<emu::Database>(stateDir_ + "/" + std::string(emu::Card::kDatabaseName));
      std::string out = emu::ssl::serverCertStamp(*db_);
      appendFile(out, certificatePath(stateDir_));
      appendFile(out, keyPath(stateDir_));
      return out;
    } catch (...) {
      db_.reset();
      return std::nullopt;
    }
  }

  void load() {
    cert_.reset();
    key_.reset();
    emu::ssl::Identity identity;
    if (emu::ssl::serverIdentityOf(stateDir_, identity) != 0) return;
    common::BioPtr certText(BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size())));
    common::BioPtr keyText(BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())));
    if (!certText || !keyText) return;
    common::X509Ptr cert(PEM_read_bio_X509(certText.get(), nullptr, nullptr, nullptr));
    common::EvpPkeyPtr key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    OPENSSL_cleanse(identity.keyPem.data(), identity.keyPem.size());
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return;
    cert_ = std::move(cert);
    key_ = std::move(key);
  }

  std::mutex mutex_;
  const std::string stateDir_;
  std::unique_ptr<emu::Database> db_;
  std::string fingerprint_;
  bool loaded_ = false;
  common::X509Ptr cert_;
  common::EvpPkeyPtr key_;
};

void IdentityCacheFree::operator()(IdentityCache* cache) const { delete cache; }

CardIdentity cardIdentity(const std::string& stateDir) {
  return CardIdentity(std::make_unique<IdentityCache>(stateDir).release());
}

int presentIdentity(IdentityCache& identity, SSL* ssl) { return identity.present(ssl); }

namespace {

int presentCurrentIdentity(SSL* ssl, void* cache) { return static_cast<IdentityCache*>(cache)->present(ssl); }

SSL_CTX* baseContext(std::string& reason) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) {
    reason = opensslReason();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_read_ahead(ctx, 1);  // a record's header and body in one read
  // Every invocation of zepctl is a process of its own that never resumes a
  // session: no session cache (a lock shared by all handshakes, and a walk
  // of the whole cache every 255 of them) and no tickets to make and send.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  proto::acceptRevisions(ctx);
  return ctx;
}

}  // namespace

SSL_CTX* sharedServerContext(int (*pick)(SSL*, void*), void* arg, std::string& reason) {
  SSL_CTX* ctx = baseContext(reason);
  if (ctx != nullptr) SSL_CTX_set_cert_cb(ctx, pick, arg);
  return ctx;
}

SSL_CTX* serverContext(const std::string& stateDir, std::string& reason) {
  SSL_CTX* ctx = baseContext(reason);
  if (ctx == nullptr) return nullptr;
  if (SSL_CTX_use_certificate_chain_file(ctx, certificatePath(stateDir).c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyPath(stateDir).c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    reason = "cannot load " + certificatePath(stateDir) + ": " + opensslReason();
    SSL_CTX_free(ctx);
    return nullptr;
  }
  // One served card per process; the cache lives as long as the process.
  static std::unique_ptr<IdentityCache> cache;
  cache = std::make_unique<IdentityCache>(stateDir);
  SSL_CTX_set_cert_cb(ctx, presentCurrentIdentity, cache.get());
  return ctx;
}

}  // namespace zep::zepd
