// SPDX-License-Identifier: Apache-2.0
#include "emulator/user_store.h"

namespace zep::emu::users {
namespace {

constexpr int kGroup = 8;  // cfgUserAdmin
constexpr int kName = 3, kPassword = 4, kPrivilege = 5;

// A plain UPDATE, so the card's own trigger moves a digest out of the
// readable objects; the INSERT only for a card without the row.
void put(Database &db, int object, int index, const std::string &value) {
  db.run("UPDATE objects SET value = ? WHERE grp = ? AND obj = ? AND idx = ?", value, kGroup, object, index);
  if (db.changes() == 0) {
    db.run("INSERT INTO objects (grp, obj, idx, value, writable) VALUES (?, ?, ?, ?, 1)", kGroup, object, index, value);
  }
}

}  // namespace

std::vector<UserRow> userRows(Database &db) {
  std::vector<UserRow> out;
  Statement s = db.prepare(
      "SELECT n.idx, n.value, COALESCE(NULLIF(p.value, ''), s.value, ''), COALESCE(v.value, '') "
      "FROM objects n "
      "LEFT JOIN objects p ON p.grp = n.grp AND p.idx = n.idx AND p.obj = ? "
      "LEFT JOIN objects v ON v.grp = n.grp AND v.idx = n.idx AND v.obj = ? "
      "LEFT JOIN config_secrets s ON s.grp = n.grp AND s.idx = n.idx AND s.obj = 4 "
      "WHERE n.grp = ? AND n.obj = ? AND n.idx BETWEEN 1 AND ? ORDER BY n.idx");
  s.bind(1, kPassword).bind(2, kPrivilege).bind(3, kGroup).bind(4, kName).bind(5, kEntries);
  while (s.step()) out.push_back({static_cast<int>(s.integer(0)), s.text(1), s.text(2), s.text(3)});
  return out;
}

void storeUser(Database &db, const UserRow &row) {
  put(db, kName, row.index, row.name);
  put(db, kPassword, row.index, row.digest);
  put(db, kPrivilege, row.index, row.privilege);
}

}  // namespace zep::emu::users
