#include "zepd/remote/session_rows.h"

#include <set>

namespace zep::zepd {

namespace {
constexpr std::int64_t kFirstRow = -(std::int64_t{1} << 62);  // listed in session order
}

std::int64_t sessionRow(int id) { return kFirstRow + id; }

SessionTable::Publisher sessionRowsPublisher(CardDb& db) {
  return [&db](const std::vector<SessionInfo>& sessions) {
    db.post([sessions](emu::Database& d) {
      std::set<std::int64_t> present;
      emu::Statement rows = d.prepare("SELECT id FROM sessions WHERE type = 'zepctl'");
      while (rows.step()) present.insert(rows.integer(0));
      for (const SessionInfo& s : sessions) {
        if (present.erase(sessionRow(s.id)) != 0) continue;
        d.run("INSERT OR IGNORE INTO sessions (id, type, user, address, started) VALUES (?, 'zepctl', ?, ?, ?)",
              sessionRow(s.id), s.user, s.address, static_cast<std::int64_t>(s.start));
      }
      for (std::int64_t gone : present) d.run("DELETE FROM sessions WHERE id = ?", gone);
    });
  };
}

SessionTable::Sync sessionRowsSync(CardDb& db) {
  return [&db] { db.run([](emu::Database&) {}); };
}

}  // namespace zep::zepd
