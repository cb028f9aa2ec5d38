// SPDX-License-Identifier: Apache-2.0
// zepd's own connections to the card's database, for what the card's
// operations do not cover: the login entries with their password digests
// (which the card never hands out as objects), the session table that
// "getssninfo" lists, and the card's log.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/sql.h"

namespace zep::zepd {

class CardDb {
 public:
  using Body = std::function<void(emu::Database&)>;

  // Null when the card's database cannot be opened.
  static std::unique_ptr<CardDb> open(const std::string& stateDir);
  CardDb(std::string path, std::unique_ptr<emu::Database> writer)
      : path_(std::move(path)), writer_(std::move(writer)) {}
  // Commits what is still posted.
  ~CardDb();
  CardDb(const CardDb&) = delete;
  CardDb& operator=(const CardDb&) = delete;

  // Runs `body` in a write transaction and returns once that is committed;
  // false when it failed. Bodies handed in while a commit is under way wait
  // for it and then go together in the next one, so the log lines and
  // session rows of many connections cost one commit. When such a shared
  // transaction fails, each of its bodies runs again in a transaction of its
  // own, so the result is always the body's own: a body may run twice and
  // must keep nothing from a run that was rolled back.
  bool run(const Body& body);
  // Hands `body` to the next commit and returns at once; a thread of the
  // CardDb's commits it when no caller of run() does so first. What is
  // posted is committed before anything run() hands in after it, and before
  // the CardDb goes. Its failure is not reported.
  void post(Body body);
  // Runs `body`, one SELECT, outside any write transaction on a reading
  // connection of its own (as many as reads ran at once): it reads the last
  // committed state and waits for no writer or other reader. False when it
  // failed.
  bool read(const Body& body);

 private:
  struct Pending {
    Body body;
    bool waited = false;  // run()'s, not post()'s
    bool done = false;
    bool ok = false;
    std::condition_variable wake;  // done, or time to lead the next commit
  };
  using Batch = std::vector<std::shared_ptr<Pending>>;
  // With the queue's lock held in `lock`: commits everything queued.
  void lead(std::unique_lock<std::mutex>& lock);
  // The thread that commits posted bodies nobody else has committed.
  void commitPosted();
  void commit(const Batch& batch);
  [[nodiscard]] static bool commitOne(emu::Database& db, const Body& body);

  const std::string path_;
  std::mutex queueMutex_;
  Batch queue_;
  bool committing_ = false;  // one caller at a time commits, with writer_
  std::condition_variable posted_;
  bool stopping_ = false;
  std::thread poster_;  // started by the first post()
  std::unique_ptr<emu::Database> writer_;

  std::mutex readMutex_;
  std::vector<std::unique_ptr<emu::Database>> readers_;  // not in use
};

}  // namespace zep::zepd
