// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/session_rows.h"

#include <vector>

#include "emulator/session_store.h"

namespace zep::zepd {

namespace {
// Mirrors the session list into the card's database: the publisher turns it into rows and posts
// their write, and the sync waits behind that with an empty job.
constexpr std::int64_t kFirstRow = -(std::int64_t{1} << 62);  // listed in session order
}

std::int64_t sessionRow(int id) { return kFirstRow + id; }

SessionTable::Publisher sessionRowsPublisher(CardDb& db) {
  return [&db](const std::vector<SessionInfo>& sessions) {
    std::vector<emu::sessions::RemoteSession> rows;
    rows.reserve(sessions.size());
    for (const SessionInfo& s : sessions)
      rows.push_back({sessionRow(s.id), s.user, s.address, static_cast<std::int64_t>(s.start)});
    // The job owns the rows, as it may run after this call has returned.
    db.post([rows = std::move(rows)](emu::Database& d) { emu::sessions::syncRemoteSessions(d, rows); });
  };
}

SessionTable::Sync sessionRowsSync(CardDb& db) {
  return [&db] { db.run([](emu::Database&) {}); };
}

}  // namespace zep::zepd
