// SPDX-License-Identifier: Apache-2.0
#include "emulator/ssl_store.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/card.h"
#include "emulator/card_time.h"

#include "emulator/object_store.h"

namespace zep::emu::ssl {

namespace {
// Keeps the card's certificates and keys in SQLite tables and picks the identity a TLS server
// presents. The load and save functions work on single rows; serverIdentity builds on them, trying
// stored and on-disk sources in turn and storing a self-signed pair when none has one.
// serverIdentityOf runs that choice on its own connection, inside one transaction. The tables must
// exist before any row is read or written, so it executes kSslSchema first.
constexpr int kGroupIdInfo = 1, kObjectZepName = 6;
}  // namespace

const char kSslSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS ssl_csr (
  id INTEGER PRIMARY KEY CHECK (id = 1), key_pem TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0, polls_left INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS ssl_certs (
  type INTEGER PRIMARY KEY, cert_pem TEXT NOT NULL, key_pem TEXT NOT NULL DEFAULT '',
  installed INTEGER NOT NULL DEFAULT 1, modified INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS ssl_upload_key (id INTEGER PRIMARY KEY CHECK (id = 1), key_pem TEXT NOT NULL);
)sql";

std::string uploadedKey(Database &db) {
  return db.queryText("SELECT key_pem FROM ssl_upload_key WHERE id = 1").value_or("");
}

// An empty key removes the row, so uploadedKey then falls back to its empty string.
void keepUploadedKey(Database &db, const std::string &keyPem) {
  if (keyPem.empty()) {
    db.run("DELETE FROM ssl_upload_key");
    return;
  }
  db.run(
      "INSERT INTO ssl_upload_key (id, key_pem) VALUES (1, ?) "
      "ON CONFLICT(id) DO UPDATE SET key_pem = excluded.key_pem",
      keyPem);
}

// With no row yet, the defaults of CsrState stand: no key, status 0, no polls left.
CsrState loadCsr(Database &db) {
  CsrState state;
  Statement s = db.prepare("SELECT key_pem, status, polls_left FROM ssl_csr WHERE id = 1");
  if (s.step()) {
    state.keyPem = s.text(0);
    state.status = static_cast<uint32_t>(s.integer(1));
    state.pollsLeft = static_cast<int>(s.integer(2));
  }
  return state;
}

// The status is widened to 64 bits, so a code such as 0x40040010 is stored as a positive number
// and loadCsr's cast restores it exactly.
void saveCsr(Database &db, const CsrState &state) {
  db.run(
      "INSERT INTO ssl_csr (id, key_pem, status, polls_left) VALUES (1, ?, ?, ?) "
      "ON CONFLICT(id) DO UPDATE SET key_pem = excluded.key_pem, status = excluded.status, "
      "polls_left = excluded.polls_left",
      state.keyPem, static_cast<std::int64_t>(state.status), state.pollsLeft);
}

std::optional<Identity> loadCert(Database &db, int type, bool installedOnly) {
  // The flag is 0 or 1, so a bound 0 matches both kinds of row and a bound 1 only the installed
  // ones.
  Statement s = db.prepare("SELECT cert_pem, key_pem FROM ssl_certs WHERE type = ? AND installed >= ?");
  s.bind(1, type).bind(2, installedOnly ? 1 : 0);
  if (!s.step()) return std::nullopt;
  return Identity{s.text(0), s.text(1)};
}

// There is one row per type and the whole of it is replaced, key included: saving with `installed`
// false would overwrite an installed certificate.
void saveCert(Database &db, int type, const Identity &identity, bool installed, std::int64_t now) {
  db.run(
      "INSERT INTO ssl_certs (type, cert_pem, key_pem, installed, modified) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT(type) DO UPDATE SET cert_pem = excluded.cert_pem, key_pem = excluded.key_pem, "
      "installed = excluded.installed, modified = excluded.modified",
      type, identity.certPem, identity.keyPem, installed ? 1 : 0, now);
}

namespace {

std::optional<std::string> fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pair `zepd init` leaves beside the card's database, if any.
std::optional<Identity> daemonIdentity(Database &db) {
  const char *file = sqlite3_db_filename(db.handle(), "main");
  // SQLite has no file name for an in-memory or temporary database, so there is no directory to
  // look in.
  if (file == nullptr || *file == '\0') return std::nullopt;
  const std::string directory = std::filesystem::path(file).parent_path().string();
  auto cert = fileText(directory + "/server.crt");
  auto key = fileText(directory + "/server.key");
  // Half a pair is of no use: if either file is unreadable or empty, the caller goes on to the
  // next source.
  if (!cert || !key || cert->empty() || key->empty()) return std::nullopt;
  return Identity{*cert, *key};
}

}  // namespace

std::optional<Identity> serverIdentity(Database &db) {
  if (auto installed = loadCert(db, kServerCert, true)) return installed;
  if (auto daemon = daemonIdentity(db)) return daemon;
  // An installed row has already returned above, so this finds only the card's own default.
  if (auto made = loadCert(db, kServerCert)) return made;
  std::string name;
  (void)readObject(db, kGroupIdInfo, kObjectZepName, 0, name);  // unnamed: the certificate's default name
  auto made = selfSigned(name);
  // A failed generation stores nothing, so the next call tries again.
  if (made) saveCert(db, kServerCert, *made, false, cardTime(db));
  return made;
}

// `identity` is written only on ZEP_ST_OK; an exception from the database work becomes ZEP_ST_IO.
int serverIdentityOf(const std::string &stateDirectory, Identity &identity) {
  if (!Card::exists(stateDirectory)) return ZEP_ST_STATE;
  try {
    Database db(stateDirectory + "/" + std::string(Card::kDatabaseName));
    db.exec(kSslSchema);
    Transaction transaction(db);
    auto found = serverIdentity(db);
    transaction.commit();
    if (!found) return ZEP_ST_IO;
    identity = std::move(*found);
    return ZEP_ST_OK;
  } catch (...) {
    return ZEP_ST_IO;
  }
}

// The texts are joined in as well as the time, so two saves with an equal `modified` still differ
// when the certificate or key does.
std::string serverCertStamp(Database &db) {
  Statement s = db.prepare("SELECT installed, modified, cert_pem, key_pem FROM ssl_certs WHERE type = ?");
  s.bind(1, kServerCert);
  if (!s.step()) return {};
  return std::to_string(s.integer(0)) + "," + std::to_string(s.integer(1)) + "," + s.text(2) + "," + s.text(3);
}

}  // namespace zep::emu::ssl
