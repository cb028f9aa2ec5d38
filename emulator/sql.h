// SPDX-License-Identifier: Apache-2.0
// Thin RAII layer over SQLite for the card's state store. Failures throw
// SqlError; the Card catches them at its public boundary and turns them into
// library statuses, so nothing above the Card ever sees an exception.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zep::emu {

class SqlError : public std::runtime_error {
 public:
  explicit SqlError(const std::string &what, int code = SQLITE_ERROR) : std::runtime_error(what), code_(code) {}
  // SQLite's primary result code of the failure.
  [[nodiscard]] int code() const { return code_; }

 private:
  int code_;
};

class Statement {
 public:
  // A statement of its own, finalized when it goes. While `*readOnly` is
  // set, stepping a statement that would write fails with SQLITE_READONLY.
  Statement(sqlite3 *db, std::string_view sql, const bool *readOnly = nullptr);
  ~Statement();
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  Statement &bind(int position, std::int64_t value);
  Statement &bind(int position, int value) { return bind(position, static_cast<std::int64_t>(value)); }
  Statement &bind(int position, std::string_view text);
  Statement &bind(int position, const char *text) { return bind(position, std::string_view(text)); }
  Statement &bind(int position, const std::string &text) { return bind(position, std::string_view(text)); }
  Statement &bindBlob(int position, std::string_view bytes);

  // Advances to the next row; false when there is none left.
  bool step();
  // Back to before the first row with the bindings cleared, for the next use.
  void reset();
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  [[nodiscard]] bool isNull(int column) const;

 private:
  friend class Database;
  // One of the database's cached statements, reset and handed back when it goes.
  Statement(sqlite3 *db, sqlite3_stmt *cached, bool *inUse, const bool *readOnly)
      : db_(db), stmt_(cached), inUse_(inUse), readOnly_(readOnly) {}

  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
  bool *inUse_ = nullptr;
  const bool *readOnly_ = nullptr;
};

class Database {
 public:
  // Opens (creating when missing) the database file in WAL mode with a busy
  // timeout, so several processes may share one card. The file and its
  // -wal and -shm files are made private first (state_files.h); kInMemory
  // opens a scratch database that has no file.
  static constexpr const char *kInMemory = ":memory:";
  explicit Database(const std::string &path);
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  void exec(std::string_view sql);
  // Statements are prepared once per connection and kept: the same SQL text
  // gets the kept statement back, reset, unless it is still in use.
  Statement prepare(std::string_view sql);

  // Runs a statement with the given bindings and ignores any rows.
  template <typename... Args>
  void run(std::string_view sql, const Args &...args) {
    Statement s = prepare(sql);
    bindAll(s, 1, args...);
    while (s.step()) {
    }
  }

  // The first column of the first row, or nothing.
  template <typename... Args>
  std::optional<std::string> queryText(std::string_view sql, const Args &...args) {
    Statement s = prepare(sql);
    bindAll(s, 1, args...);
    if (!s.step() || s.isNull(0)) return std::nullopt;
    return s.text(0);
  }

  template <typename... Args>
  std::optional<std::int64_t> queryInt(std::string_view sql, const Args &...args) {
    Statement s = prepare(sql);
    bindAll(s, 1, args...);
    if (!s.step() || s.isNull(0)) return std::nullopt;
    return s.integer(0);
  }

  // Copies the write-ahead log into the database and empties it, giving its
  // disk space back; false when a reader kept it from finishing. Outside a
  // transaction only.
  [[nodiscard]] bool checkpointAndTruncate();

  std::int64_t changes() const { return sqlite3_changes(handle_); }
  // The row id the last INSERT of this connection gave its row.
  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(handle_); }
  sqlite3 *handle() const { return handle_; }

 private:
  friend class ReadTransaction;

  static void bindAll(Statement &, int) {}
  template <typename First, typename... Rest>
  static void bindAll(Statement &s, int position, const First &first, const Rest &...rest) {
    s.bind(position, first);
    bindAll(s, position + 1, rest...);
  }

  struct Cached {
    sqlite3_stmt *stmt = nullptr;
    bool inUse = false;
  };
  // Enough for every statement the card runs; SQL past it is prepared each time.
  static constexpr std::size_t kMaxCached = 512;

  sqlite3 *handle_ = nullptr;
  // Set for the length of a ReadTransaction. A flag of ours rather than
  // PRAGMA query_only: changing a pragma expires every prepared statement
  // of the connection, so each read would prepare them all again.
  bool readOnly_ = false;
  std::unordered_map<std::string, std::unique_ptr<Cached>> cache_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit(). The
// write lock is taken at once, so a read-modify-write (a fault counter, a
// setting) cannot interleave with another process. Transactions of one
// process on one database file first queue on a mutex of that file: SQLite's
// busy timeout waits by sleeping (1, 2, 5, 10 ms ...), which is right between
// processes but would make connections of one process (zepd's) wait far
// longer than the writer holds the lock.
class Transaction {
 public:
  explicit Transaction(Database &db);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;
  void commit();

 private:
  std::unique_lock<std::mutex> queue_;
  Database &db_;
  bool done_ = false;
};

// BEGIN (deferred) ... the end of a read: no write lock and no place in the
// writer queue, so reads of many connections run side by side on one WAL
// snapshot taken at the first read. The connection is query-only meanwhile:
// a statement that would write (and any exec()) fails with SQLITE_READONLY
// (see SqlError::code()) before it runs, and the caller redoes the work in a
// Transaction.
class ReadTransaction {
 public:
  explicit ReadTransaction(Database &db);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction &) = delete;
  ReadTransaction &operator=(const ReadTransaction &) = delete;

 private:
  Database &db_;
};

}  // namespace zep::emu
