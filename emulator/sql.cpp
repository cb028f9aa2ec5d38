// SPDX-License-Identifier: Apache-2.0
#include "emulator/sql.h"

#include <map>

#include "emulator/state_files.h"

namespace zep::emu {

namespace {

// The mutex of the database file `db` has open as main; files are few (one
// card per process, a scratch copy at times), so they are kept.
std::mutex &writerQueue(sqlite3 *db) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> queues;
  const char *file = sqlite3_db_filename(db, "main");
  std::lock_guard lock(guard);
  auto &queue = queues[file != nullptr ? file : ""];
  if (!queue) queue = std::make_unique<std::mutex>();
  return *queue;
}

constexpr int kFileChunk = 256 * 1024;

[[noreturn]] void fail(sqlite3 *db, std::string_view what) {
  throw SqlError(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no database"),
                 db != nullptr ? sqlite3_errcode(db) : SQLITE_MISUSE);
}

}  // namespace

Statement::Statement(sqlite3 *db, std::string_view sql, const bool *readOnly) : db_(db), readOnly_(readOnly) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    fail(db, "prepare");
}

Statement::~Statement() {
  if (inUse_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *inUse_ = false;
}

Statement &Statement::bind(int position, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, position, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement &Statement::bind(int position, std::string_view text) {
  if (sqlite3_bind_text(stmt_, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement &Statement::bindBlob(int position, std::string_view bytes) {
  if (sqlite3_bind_blob(stmt_, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  if (readOnly_ != nullptr && *readOnly_ && !sqlite3_stmt_readonly(stmt_))
    throw SqlError("step: a write inside a read transaction", SQLITE_READONLY);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const void *data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return data != nullptr ? std::string(static_cast<const char *>(data), static_cast<size_t>(size)) : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::string &path) {
  static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)configured;
  // A database in memory has no files: nothing to make in the working directory.
  if (std::string problem = path == kInMemory ? std::string() : makePrivateDatabaseFiles(path); !problem.empty())
    throw SqlError("open " + problem, SQLITE_PERM);
  if (sqlite3_open_v2(path.c_str(), &handle_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    std::string message = std::string("open ") + path + ": " + sqlite3_errmsg(handle_);
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw SqlError(message);
  }
  sqlite3_busy_timeout(handle_, 10000);
  try {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // No memory map: a connection that finds the database changed by
    // another one unmaps all of it, and with zepd's connections that is
    // thousands of unmaps (each a TLB shootdown on every core) a second.
    exec("PRAGMA mmap_size=0");
    // card.db grows in chunks that are allocated at once: the few pages a
    // checkpoint may add then come from space the file holds already, and
    // a checkpoint on a full disk can still give the log's space back.
    int chunk = kFileChunk;
    sqlite3_file_control(handle_, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
  } catch (...) {
    sqlite3_close(handle_);
    throw;
  }
}

Database::~Database() {
  for (auto &entry : cache_) sqlite3_finalize(entry.second->stmt);
  sqlite3_close(handle_);
}

Statement Database::prepare(std::string_view sql) {
  auto found = cache_.find(std::string(sql));
  if (found == cache_.end()) {
    if (cache_.size() >= kMaxCached) return Statement(handle_, sql, &readOnly_);
    auto cached = std::make_unique<Cached>();
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &cached->stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(cached->stmt);
      fail(handle_, "prepare");
    }
    found = cache_.emplace(std::string(sql), std::move(cached)).first;
  }
  Cached &entry = *found->second;
  if (entry.inUse) return Statement(handle_, sql, &readOnly_);
  entry.inUse = true;
  return Statement(handle_, entry.stmt, &entry.inUse, &readOnly_);
}

bool Database::checkpointAndTruncate() {
  int logged = 0, copied = 0;
  return sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied) == SQLITE_OK;
}

void Database::exec(std::string_view sql) {
  if (readOnly_) throw SqlError("exec: inside a read transaction", SQLITE_READONLY);
  std::string text(sql);
  char *error = nullptr;
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(handle_);
    sqlite3_free(error);
    throw SqlError("exec: " + message, sqlite3_errcode(handle_));
  }
}

Transaction::Transaction(Database &db) : queue_(writerQueue(db.handle())), db_(db) { db_.run("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.run("ROLLBACK");
    } catch (...) {
      // Nothing more can be done: the connection rolls back when it closes.
    }
  }
}

void Transaction::commit() {
  db_.run("COMMIT");
  done_ = true;
}

ReadTransaction::ReadTransaction(Database &db) : db_(db) {
  db_.run("BEGIN");
  db_.readOnly_ = true;
}

ReadTransaction::~ReadTransaction() {
  db_.readOnly_ = false;
  try {
    db_.run("ROLLBACK");
  } catch (...) {
    // A read leaves nothing behind; the connection ends it when it closes.
  }
}

}  // namespace zep::emu
