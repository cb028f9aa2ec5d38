#include "zepd/remote/card_db.h"

#include "emulator/card.h"

namespace zep::zepd {

std::unique_ptr<CardDb> CardDb::open(const std::string& stateDir) {
  try {
    const std::string path = stateDir + "/" + std::string(emu::Card::kDatabaseName);
    return std::make_unique<CardDb>(std::make_unique<emu::Database>(path), std::make_unique<emu::Database>(path));
  } catch (...) {
    return nullptr;
  }
}

bool CardDb::run(const Body& body) {
  Pending mine{&body};
  std::unique_lock lock(queueMutex_);
  queue_.push_back(&mine);
  while (!mine.done) {
    if (committing_) {
      committed_.wait(lock);
      continue;
    }
    // Nobody is committing: this caller takes everything queued so far,
    // its own body among it.
    committing_ = true;
    std::vector<Pending*> batch;
    batch.swap(queue_);
    lock.unlock();
    commit(batch);
    lock.lock();
    for (Pending* pending : batch) pending->done = true;
    committing_ = false;
    committed_.notify_all();
  }
  return mine.ok;
}

void CardDb::commit(const std::vector<Pending*>& batch) {
  if (batch.size() > 1) {
    try {
      emu::Transaction transaction(*writer_);
      for (Pending* pending : batch) (*pending->body)(*writer_);
      transaction.commit();
      for (Pending* pending : batch) pending->ok = true;
      return;
    } catch (...) {
      // Rolled back: one body's failure must not be the others'.
    }
  }
  for (Pending* pending : batch) pending->ok = commitOne(*writer_, *pending->body);
}

bool CardDb::commitOne(emu::Database& db, const Body& body) {
  try {
    emu::Transaction transaction(db);
    body(db);
    transaction.commit();
    return true;
  } catch (...) {
    return false;
  }
}

bool CardDb::read(const Body& body) {
  std::lock_guard lock(readMutex_);
  try {
    body(*reader_);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zep::zepd
