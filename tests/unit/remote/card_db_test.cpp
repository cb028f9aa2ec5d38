// SPDX-License-Identifier: Apache-2.0
// zepd's shared commits and the session table's publishing when many
// connection threads come and go at once.
#include "zepd/remote/card_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/process.h"
#include "zepd/remote/sessions.h"

namespace zep::zepd {
namespace {

class CardDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = CardDb::open(dir_.path());
    ASSERT_TRUE(db_);
    ASSERT_TRUE(db_->run([](emu::Database& d) { d.exec("CREATE TABLE t (n INTEGER PRIMARY KEY)"); }));
  }
  std::int64_t count() {
    std::int64_t n = -1;
    EXPECT_TRUE(db_->read([&](emu::Database& d) { n = d.queryInt("SELECT COUNT(*) FROM t").value_or(-1); }));
    return n;
  }
  zeptest::TempDir dir_;
  std::unique_ptr<CardDb> db_;
};

// Each caller gets its own body's result, whatever else went into the same
// commit: failing bodies leave nothing, the others are all committed.
TEST_F(CardDbTest, ConcurrentBodiesKeepTheirOwnResults) {
  constexpr int kThreads = 16, kEach = 40;
  std::atomic<int> wrongResults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int n = t * kEach + i;
        const bool fails = n % 3 == 0;
        const bool ok = db_->run([&](emu::Database& d) {
          d.run("INSERT INTO t (n) VALUES (?)", n);
          if (fails) throw std::runtime_error("refused");
        });
        if (ok == fails) ++wrongResults;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrongResults.load(), 0);
  std::int64_t expected = 0;
  for (int n = 0; n < kThreads * kEach; ++n) expected += n % 3 != 0;
  EXPECT_EQ(count(), expected);
  std::int64_t failedKept = -1;
  db_->read([&](emu::Database& d) { failedKept = d.queryInt("SELECT COUNT(*) FROM t WHERE n % 3 = 0").value_or(-1); });
  EXPECT_EQ(failedKept, 0);
}

// A posted body is not waited for, but it is committed before any run()
// handed in after it returns, and before the CardDb goes.
TEST_F(CardDbTest, PostedBodiesGoInBeforeLaterRunsAndBeforeTheEnd) {
  std::atomic<int> early{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        const int n = t * 100 + i;
        db_->post([n](emu::Database& d) { d.run("INSERT INTO t (n) VALUES (?)", n); });
        std::int64_t seen = 0;
        db_->run([&](emu::Database& d) { seen = d.queryInt("SELECT COUNT(*) FROM t WHERE n = ?", n).value_or(0); });
        if (seen != 1) ++early;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(early.load(), 0);
  for (int n = 1000; n < 1050; ++n) db_->post([n](emu::Database& d) { d.run("INSERT INTO t (n) VALUES (?)", n); });
  db_.reset();
  db_ = CardDb::open(dir_.path());
  ASSERT_TRUE(db_);
  EXPECT_EQ(count(), 8 * 30 + 50);
}

// Once open() or close() returns, a published list holds the change, and
// the last list published is the table as it stands.
TEST(SessionTablePublishing, EveryChangeIsOutWhenItsCallReturns) {
  std::mutex mutex;
  std::vector<SessionInfo> published;
  SessionTable table([&](const std::vector<SessionInfo>& list) {
    std::lock_guard lock(mutex);
    published = list;
  });
  auto listed = [&](int id) {
    std::lock_guard lock(mutex);
    for (const auto& s : published)
      if (s.id == id) return true;
    return false;
  };
  std::atomic<int> missing{0}, lingering{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&] {
      std::string refusal;
      for (int i = 0; i < 50; ++i) {
        const int id = table.open("root", "127.0.0.1", SessionLimits{}, true, refusal);
        if (!listed(id)) ++missing;
        table.close(id);
        if (listed(id)) ++lingering;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(lingering.load(), 0);
  EXPECT_TRUE(published.empty());
}

}  // namespace
}  // namespace zep::zepd
