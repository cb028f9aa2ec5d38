// SPDX-License-Identifier: Apache-2.0
// The card's session table (what "getssninfo" lists) as zepd keeps it: the
// rows of its remote sessions follow zepd's own list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/sql.h"

namespace zep::emu::sessions {

struct RemoteSession {
  std::int64_t row = 0;  // the row's id, chosen by zepd
  std::string user;
  std::string address;
  std::int64_t started = 0;  // seconds since the epoch
};

// Makes the remote ("zepctl") rows exactly `sessions`: rows already there
// stay as they are, missing ones are added, the others removed. Runs in the
// caller's transaction.
void syncRemoteSessions(Database &db, const std::vector<RemoteSession> &sessions);
// Empties the session table.
void clearSessions(Database &db);

}  // namespace zep::emu::sessions
