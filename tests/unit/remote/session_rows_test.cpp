// SPDX-License-Identifier: Apache-2.0
// zepd's rows in the card's session table follow the session list.
#include "zepd/remote/session_rows.h"

#include <gtest/gtest.h>

#include "card_fixture.h"

namespace zep::zepd {
namespace {

class SessionRowsTest : public CardFixture {
 protected:
  // "type:user@address" of each row, in the order getssninfo lists them.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    db_->read([&](emu::Database& d) {
      emu::Statement s = d.prepare("SELECT type, user, address FROM sessions ORDER BY id");
      while (s.step()) out.push_back(s.text(0) + ":" + s.text(1) + "@" + s.text(2));
    });
    return out;
  }
};

TEST_F(SessionRowsTest, RowsFollowTheListInSessionOrderAndLeaveTheCardsOwn) {
  const std::vector<std::string> own = rows();  // the card's own sessions
  SessionTable table(sessionRowsPublisher(*db_), sessionRowsSync(*db_));
  std::string refusal;
  const int a = table.open("root", "10.0.0.1", {}, true, refusal);
  const int b = table.open("operator", "10.0.0.2", {}, true, refusal);
  std::vector<std::string> expected = {"zepctl:root@10.0.0.1", "zepctl:operator@10.0.0.2"};
  expected.insert(expected.end(), own.begin(), own.end());
  EXPECT_EQ(rows(), expected);
  table.close(a);
  expected.erase(expected.begin());
  EXPECT_EQ(rows(), expected);
  table.close(b);
  EXPECT_EQ(rows(), own);
}

// A write run again, or after rows went astray, still ends with the list.
TEST_F(SessionRowsTest, AWriteBringsTheRowsToItsListWhateverWasThere) {
  auto publish = sessionRowsPublisher(*db_);
  auto sync = sessionRowsSync(*db_);
  const std::vector<SessionInfo> list = {{1, "root", "10.0.0.1", 0}, {2, "root", "10.0.0.2", 0}};
  publish(list);
  publish(list);
  db_->run([](emu::Database& d) {
    d.run("INSERT INTO sessions (id, type, user, address, started) VALUES (?, 'zepctl', 'ghost', 'x', 0)",
          sessionRow(7));
  });
  publish(list);
  sync();
  std::int64_t ours = -1;
  db_->read(
      [&](emu::Database& d) { ours = d.queryInt("SELECT COUNT(*) FROM sessions WHERE type = 'zepctl'").value_or(-1); });
  EXPECT_EQ(ours, 2);
}

}  // namespace
}  // namespace zep::zepd
