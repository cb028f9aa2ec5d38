// SPDX-License-Identifier: Apache-2.0
// The card database layer: kept statements, transactions of one process on
// one file, reads outside the write lock, and a card that opens without its
// schema work.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "card_fixture.h"
#include "emulator/sql.h"

namespace {

using zep::emu::Database;
using zep::emu::Statement;
using zep::emu::Transaction;

TEST(SqlStore, KeptStatementsComeBackResetAndNestedUseGetsItsOwn) {
  zeptest::TempDir dir;
  Database db(dir.file("t.db"));
  db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  for (int k = 1; k <= 3; ++k) db.run("INSERT INTO t (k, v) VALUES (?, ?)", k, "v" + std::to_string(k));

  const char *byKey = "SELECT v FROM t WHERE k = ?";
  EXPECT_EQ(db.queryText(byKey, 2), "v2");
  EXPECT_EQ(db.queryText(byKey, 3), "v3");  // the kept statement, bound afresh
  {
    // Left on its first row: the same text prepared meanwhile is another statement.
    Statement outer = db.prepare("SELECT k FROM t ORDER BY k");
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(db.queryInt("SELECT k FROM t ORDER BY k"), 1);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.integer(0), 2);
  }
  // A statement dropped mid-way holds no snapshot: another connection's write shows.
  {
    Statement half = db.prepare("SELECT v FROM t ORDER BY k");
    ASSERT_TRUE(half.step());
  }
  Database other(dir.file("t.db"));
  other.run("UPDATE t SET v = 'new' WHERE k = 1");
  EXPECT_EQ(db.queryText("SELECT v FROM t ORDER BY k"), "new");
  // Text that fails to prepare is not kept: it fails again, and a later table makes it good.
  EXPECT_THROW(db.queryInt("SELECT n FROM later"), zep::emu::SqlError);
  db.exec("CREATE TABLE later (n INTEGER)");
  db.run("INSERT INTO later (n) VALUES (7)");
  EXPECT_EQ(db.queryInt("SELECT n FROM later"), 7);
}

TEST(SqlStore, TransactionsOfManyConnectionsInOneProcessAllLand) {
  zeptest::TempDir dir;
  const std::string path = dir.file("t.db");
  {
    Database db(path);
    db.exec("CREATE TABLE c (id INTEGER PRIMARY KEY, n INTEGER); INSERT INTO c VALUES (1, 0)");
  }
  constexpr int kThreads = 8, kEach = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      try {
        Database db(path);
        for (int i = 0; i < kEach; ++i) {
          Transaction transaction(db);
          const auto n = db.queryInt("SELECT n FROM c WHERE id = 1").value_or(-1);
          db.run("UPDATE c SET n = ? WHERE id = 1", n + 1);
          transaction.commit();
        }
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  Database db(path);
  EXPECT_EQ(db.queryInt("SELECT n FROM c WHERE id = 1"), kThreads * kEach);
}

TEST(SqlStore, ReadTransactionReadsPastAWriterAndRefusesWrites) {
  zeptest::TempDir dir;
  Database db(dir.file("t.db"));
  db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'old')");
  db.run("DELETE FROM t WHERE k = ?", 9);  // kept, prepared before the read
  Database writer(dir.file("t.db"));
  writer.exec("BEGIN IMMEDIATE; UPDATE t SET v = 'uncommitted' WHERE k = 1");
  {
    zep::emu::ReadTransaction read(db);
    EXPECT_EQ(db.queryText("SELECT v FROM t WHERE k = 1"), "old");  // no wait for the writer
    for (const char *write : {"INSERT INTO t VALUES (2, 'x')", "DELETE FROM t WHERE k = ?"}) {
      try {
        db.run(write);
        ADD_FAILURE() << "a write inside a read went through: " << write;
      } catch (const zep::emu::SqlError &error) {
        EXPECT_EQ(error.code(), SQLITE_READONLY) << write;
      }
    }
  }
  writer.exec("COMMIT");
  // The connection writes again once the read is over.
  Transaction transaction(db);
  db.run("INSERT INTO t VALUES (2, 'x')");
  transaction.commit();
  EXPECT_EQ(db.queryText("SELECT v FROM t WHERE k = 1"), "uncommitted");
  EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM t"), 2);
}

// Reads must not cost the connection its prepared statements: each would
// be compiled again at its next use.
TEST(SqlStore, ReadTransactionKeepsThePreparedStatements) {
  zeptest::TempDir dir;
  Database db(dir.file("t.db"));
  db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a')");
  auto reprepared = [&] {
    int total = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db.handle(), nullptr); s != nullptr; s = sqlite3_next_stmt(db.handle(), s))
      total += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    return total;
  };
  for (int round = 0; round < 3; ++round) {
    {
      zep::emu::ReadTransaction read(db);
      EXPECT_EQ(db.queryText("SELECT v FROM t WHERE k = ?", 1), "a");
    }
    Transaction transaction(db);
    db.run("UPDATE t SET v = ? WHERE k = ?", "a", 1);
    transaction.commit();
  }
  EXPECT_EQ(reprepared(), 0);
}

TEST(SqlStore, CardFromAnotherSchemaIsBroughtUpToDateWhenItOpens) {
  emutest::TempCard card;
  card.reopen();
  int fw = -1;
  ASSERT_EQ(card->objectSet(1, 6, 0, "Kept", fw), 0);
  {
    // As a card made by another build: a different stamp, a module's table missing.
    Database db(card.directory() + "/card.db");
    db.exec("DROP TABLE host_params; PRAGMA user_version = 1");
  }
  card.reopen();
  EXPECT_EQ(card->setHostParameter(zep::emu::HostParameter::kHostname, "web02"), 0);
  EXPECT_EQ(card.object(1, 6), "Kept");
  card.reopen();  // and now opens as it is
  EXPECT_NE(card.run("getsysinfo -s ").reply.find("web02"), std::string::npos);
}

}  // namespace
