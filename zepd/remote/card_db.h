// zepd's own connection to the card's database, for what the card's
// operations do not cover: the login entries with their password digests
// (which the card never hands out as objects), the session table that
// "getssninfo" lists, and the card's log. One request at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/sql.h"

namespace zep::zepd {

class CardDb {
 public:
  // Null when the card's database cannot be opened.
  static std::unique_ptr<CardDb> open(const std::string& stateDir);
  explicit CardDb(std::unique_ptr<emu::Database> db) : db_(std::move(db)) {}

  // Runs `body` in one transaction; false when it failed.
  bool run(const std::function<void(emu::Database&)>& body);
  // Runs `body`, one SELECT, outside a write transaction: it reads the last
  // committed state and waits for no writer. False when it failed.
  bool read(const std::function<void(emu::Database&)>& body);

 private:
  std::mutex mutex_;
  std::unique_ptr<emu::Database> db_;
};

}  // namespace zep::zepd
