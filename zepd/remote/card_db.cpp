#include "zepd/remote/card_db.h"

#include "emulator/card.h"

namespace zep::zepd {

std::unique_ptr<CardDb> CardDb::open(const std::string& stateDir) {
  try {
    auto db = std::make_unique<emu::Database>(stateDir + "/" + std::string(emu::Card::kDatabaseName));
    return std::make_unique<CardDb>(std::move(db));
  } catch (...) {
    return nullptr;
  }
}

bool CardDb::run(const std::function<void(emu::Database&)>& body) {
  std::lock_guard lock(mutex_);
  try {
    emu::Transaction transaction(*db_);
    body(*db_);
    transaction.commit();
    return true;
  } catch (...) {
    return false;
  }
}

bool CardDb::read(const std::function<void(emu::Database&)>& body) {
  std::lock_guard lock(mutex_);
  try {
    body(*db_);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zep::zepd
