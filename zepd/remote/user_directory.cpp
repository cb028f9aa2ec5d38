#include "zepd/remote/user_directory.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "zepd/remote/card_db.h"
#include "zepd/remote/privileges.h"

namespace zep::zepd {

std::string passwordDigest(const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr);
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hexDigits[digest[i] >> 4];
    text += hexDigits[digest[i] & 15];
  }
  OPENSSL_cleanse(digest, sizeof digest);
  return text;
}

namespace {

constexpr int kGroup = 8;  // cfgUserAdmin
constexpr int kName = 3, kPassword = 4, kPrivilegeObject = 5;
constexpr int kEntries = 16;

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
      emu::Statement s = db.prepare(
          "SELECT n.idx, n.value, COALESCE(NULLIF(p.value, ''), s.value, ''), COALESCE(v.value, '') "
          "FROM objects n "
          "LEFT JOIN objects p ON p.grp = n.grp AND p.idx = n.idx AND p.obj = ? "
          "LEFT JOIN objects v ON v.grp = n.grp AND v.idx = n.idx AND v.obj = ? "
          "LEFT JOIN config_secrets s ON s.grp = n.grp AND s.idx = n.idx AND s.obj = 4 "
          "WHERE n.grp = ? AND n.obj = ? AND n.idx BETWEEN 1 AND ? ORDER BY n.idx");
      s.bind(1, kPassword).bind(2, kPrivilegeObject).bind(3, kGroup).bind(4, kName).bind(5, kEntries);
      while (s.step()) {
        if (!inUse(s.text(1))) continue;
        out.push_back({static_cast<int>(s.integer(0)), s.text(1), s.text(2), parsePrivilege(s.text(3))});
      }
    });
    return out;
  }

  bool store(const UserEntry& entry) override {
    std::vector<UserEntry> entries = list();
    int index = 0;
    for (const auto& e : entries)
      if (e.name == entry.name) index = e.index;
    for (int candidate = 1; index == 0 && candidate <= kEntries; ++candidate) {
      bool used = false;
      for (const auto& e : entries) used = used || e.index == candidate;
      if (!used) index = candidate;
    }
    if (index == 0) return false;
    return db_.run([&](emu::Database& db) {
      // A plain UPDATE, so the card's own trigger moves the digest out of
      // the readable objects; the INSERT only for a card without the row.
      auto put = [&](int object, const std::string& value) {
        db.run("UPDATE objects SET value = ? WHERE grp = ? AND obj = ? AND idx = ?", value, kGroup, object, index);
        if (db.changes() == 0) {
          db.run("INSERT INTO objects (grp, obj, idx, value, writable) VALUES (?, ?, ?, ?, 1)", kGroup, object, index,
                 value);
        }
      };
      put(kName, entry.name);
      put(kPassword, entry.digest);
      put(kPrivilegeObject, hex(entry.privilege));
    });
  }

 private:
  CardDb& db_;
};

}  // namespace

std::unique_ptr<UserDirectory> cardUsers(CardDb& db) { return std::make_unique<CardUsers>(db); }

}  // namespace zep::zepd
