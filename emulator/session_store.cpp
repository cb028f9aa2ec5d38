// SPDX-License-Identifier: Apache-2.0
#include "emulator/session_store.h"

#include <set>

namespace zep::emu::sessions {

// Brings the zepctl rows in line with the given list by comparing ids only, leaving rows of other
// types alone.
void syncRemoteSessions(Database &db, const std::vector<RemoteSession> &sessions) {
  std::set<std::int64_t> present;
  Statement rows = db.prepare("SELECT id FROM sessions WHERE type = 'zepctl'");
  while (rows.step()) present.insert(rows.integer(0));
  for (const RemoteSession &s : sessions) {
    // erase() both tells that the row exists and strikes it off, so what remains in `present`
    // afterwards is no longer listed.
    if (present.erase(s.row) != 0) continue;
    db.run("INSERT OR IGNORE INTO sessions (id, type, user, address, started) VALUES (?, 'zepctl', ?, ?, ?)", s.row,
           s.user, s.address, s.started);
  }
  for (std::int64_t gone : present) db.run("DELETE FROM sessions WHERE id = ?", gone);
}

// Removes rows of every type, unlike the sync above.
void clearSessions(Database &db) { db.run("DELETE FROM sessions"); }

}  // namespace zep::emu::sessions
