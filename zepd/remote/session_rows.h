// SPDX-License-Identifier: Apache-2.0
// zepd's sessions in the card's session table, the rows "getssninfo" lists:
// one row of type "zepctl" per session.
#pragma once

#include "zepd/remote/card_db.h"
#include "zepd/remote/sessions.h"

namespace zep::zepd {

// Posts the list's write to the card's next commit and returns; the sync
// returns once what was posted before it is committed. The write brings the
// rows to the list it was given, whatever they were before, so a write run
// again after a rolled-back commit, or after one that failed, puts them
// right.
SessionTable::Publisher sessionRowsPublisher(CardDb& db);
SessionTable::Sync sessionRowsSync(CardDb& db);

// The row of zepd's session `id`: negative, so zepd's rows list in session
// order. A row the card adds itself while zepd serves (the table then holds
// only zepd's rows) takes the rowid after the largest, which can be a later
// session's; that session's row then waits until the card's row is gone.
std::int64_t sessionRow(int id);

}  // namespace zep::zepd
