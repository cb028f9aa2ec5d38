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
#include <vector>

#include "emulator/sql.h"

namespace zep::zepd {

class CardDb {
 public:
  using Body = std::function<void(emu::Database&)>;

  // Null when the card's database cannot be opened.
  static std::unique_ptr<CardDb> open(const std::string& stateDir);
  CardDb(std::unique_ptr<emu::Database> writer, std::unique_ptr<emu::Database> reader)
      : writer_(std::move(writer)), reader_(std::move(reader)) {}

  // Runs `body` in a write transaction and returns once that is committed;
  // false when it failed. Bodies handed in while a commit is under way wait
  // for it and then go together in the next one, so the log lines and
  // session rows of many connections cost one commit. When such a shared
  // transaction fails, each of its bodies runs again in a transaction of its
  // own, so the result is always the body's own: a body may run twice and
  // must keep nothing from a run that was rolled back.
  bool run(const Body& body);
  // Runs `body`, one SELECT, on a connection of its own outside any write
  // transaction: it reads the last committed state and waits for no
  // writer. False when it failed.
  bool read(const Body& body);

 private:
  struct Pending {
    const Body* body;
    bool done = false;
    bool ok = false;
  };
  void commit(const std::vector<Pending*>& batch);
  static bool commitOne(emu::Database& db, const Body& body);

  std::mutex queueMutex_;
  std::condition_variable committed_;
  std::vector<Pending*> queue_;
  bool committing_ = false;  // one caller at a time commits, with writer_
  std::unique_ptr<emu::Database> writer_;

  std::mutex readMutex_;
  std::unique_ptr<emu::Database> reader_;
};

}  // namespace zep::zepd
