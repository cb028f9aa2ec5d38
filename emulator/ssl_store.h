// SPDX-License-Identifier: Apache-2.0
// Where the card keeps its certificate material, in its own database (never
// in the file store that clients may read): the key of the last CSR and the
// generation's progress, and the installed certificates.
//
//   ssl_csr   (one row)  key_pem, status, polls_left
//   ssl_certs (type)     1 = server certificate with its key_pem,
//                        2 = Active Directory CA certificate (key_pem empty);
//                        installed = 0 marks the card's own self-signed default
//   ssl_upload_key (one row) key_pem: the private key that came inside the
//                        last certificate put on the card (cut out of the
//                        file store's copy), until that certificate is installed
//
// The certificate a remote client is shown is serverIdentityOf(): the
// installed type-1 row; else the pair `zepd init` left in the state directory
// (server.crt, server.key); else the card's own self-signed one, made and kept
// on first need.
#pragma once

#include <optional>
#include <string>

#include "emulator/sql.h"
#include "emulator/ssl_crypto.h"

namespace zep::emu::ssl {

inline constexpr int kServerCert = 1;
inline constexpr int kAdCaCert = 2;

extern const char kSslSchema[];

struct CsrState {
  std::string keyPem;
  uint32_t status = 0;
  int pollsLeft = 0;
};
CsrState loadCsr(Database &db);
void saveCsr(Database &db, const CsrState &state);

// The key of the certificate last put on the card; empty for none.
std::string uploadedKey(Database &db);
void keepUploadedKey(Database &db, const std::string &keyPem);

// The certificate of `type`, and its key for the server certificate; with
// `installedOnly`, not the card's own self-signed default.
std::optional<Identity> loadCert(Database &db, int type, bool installedOnly = false);
// `now` stamps the change, so a server that presents it sees a new one.
void saveCert(Database &db, int type, const Identity &identity, bool installed, std::int64_t now);

// The server identity, in that order of choice.
std::optional<Identity> serverIdentity(Database &db);
// What changes whenever the installed server certificate or its key does
// (its times and texts joined); empty when none is installed.
std::string serverCertStamp(Database &db);

// The same for the card kept in `stateDirectory`, on a connection of its
// own: what zepd presents, read afresh for every new client so that an
// installed certificate is used from the next connection on. A ZEP_ST_*
// status (ZEP_ST_STATE when there is no card there).
[[nodiscard]] int serverIdentityOf(const std::string &stateDirectory, Identity &identity);

}  // namespace zep::emu::ssl
