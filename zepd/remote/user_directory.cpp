// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/user_directory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "emulator/user_store.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/privileges.h"

namespace zep::zepd {

// Presents the card's user rows as a directory of logins. list() reads the rows and drops unused
// ones, and find() and store() both search its result, so they agree on which entries are taken.
// store() writes the digest as given, so a caller hashes the password with passwordDigest() first.
std::string passwordDigest(const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr);
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string text;
  // High four bits come first, so byte 0x3F becomes "3F".
  for (unsigned int i = 0; i < length; ++i) {
    text += hexDigits[digest[i] >> 4];
    text += hexDigits[digest[i] & 15];
  }
  OPENSSL_cleanse(digest, sizeof digest);
  return text;
}

namespace {

constexpr int kEntries = emu::users::kEntries;

// An entry whose user name is empty or "0" is unused.
bool inUse(const std::string& name) { return !name.empty() && name != "0"; }

class CardUsers : public UserDirectory {
 public:
  explicit CardUsers(CardDb& db) : db_(db) {}

  std::optional<UserEntry> find(const std::string& name) override {
    for (auto& entry : list())
      if (entry.name == name) return entry;
    return std::nullopt;
  }

  std::vector<UserEntry> list() override {
    std::vector<UserEntry> out;
    db_.read([&](emu::Database& db) {
      for (const emu::users::UserRow& row : emu::users::userRows(db)) {
        if (inUse(row.name)) out.push_back({row.index, row.name, row.digest, parsePrivilege(row.privilege)});
      }
    });
    return out;
  }

  bool store(const UserEntry& entry) override {
    std::vector<UserEntry> entries = list();
    // 0 means no entry chosen yet, since entries count from 1.
    int index = 0;
    for (const auto& e : entries)
      if (e.name == entry.name) index = e.index;
    // Skipped when the name already has an entry, which is then overwritten in place. With 1, 2
    // and 4 in use, a new name gets 3.
    for (int candidate = 1; index == 0 && candidate <= kEntries; ++candidate) {
      bool used = false;
      for (const auto& e : entries) used = used || e.index == candidate;
      if (!used) index = candidate;
    }
    if (index == 0) return false;
    return db_.run([&](emu::Database& db) {
      emu::users::storeUser(db, {index, entry.name, entry.digest, hex(entry.privilege)});
    });
  }

 private:
  // Not owned, so it must outlive this directory.
  CardDb& db_;
};

}  // namespace

std::unique_ptr<UserDirectory> cardUsers(CardDb& db) { return std::make_unique<CardUsers>(db); }

}  // namespace zep::zepd
