// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/card_db.h"

#include <algorithm>
#include <system_error>

#include "emulator/card.h"
#include "emulator/state_files.h"

namespace zep::zepd {

std::unique_ptr<CardDb> CardDb::open(const std::string& stateDir) {
  try {
    if (!emu::makePrivateDirectory(stateDir, emu::CreateMissing::kNo).empty()) return nullptr;
    const std::string path = stateDir + "/" + std::string(emu::Card::kDatabaseName);
    return std::make_unique<CardDb>(path, std::make_unique<emu::Database>(path));
  } catch (...) {
    return nullptr;
  }
}

CardDb::~CardDb() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  if (poster_.joinable()) poster_.join();
  std::unique_lock lock(queueMutex_);
  if (!queue_.empty()) lead(lock);
}

bool CardDb::run(const Body& body) {
  auto mine = std::make_shared<Pending>();
  mine->body = body;
  mine->waited = true;
  std::unique_lock lock(queueMutex_);
  queue_.push_back(mine);
  while (!mine->done) {
    if (committing_) {
      mine->wake.wait(lock);
      continue;
    }
    lead(lock);
  }
  return mine->ok;
}

void CardDb::post(Body body) {
  auto posted = std::make_shared<Pending>();
  posted->body = std::move(body);
  std::unique_lock lock(queueMutex_);
  queue_.push_back(std::move(posted));
  if (!poster_.joinable()) {
    try {
      poster_ = std::thread([this] { commitPosted(); });
    } catch (const std::system_error&) {
      // No thread to be had: this caller commits, as run() would.
      if (!committing_) lead(lock);
      return;
    }
  }
  lock.unlock();
  posted_.notify_one();
}

void CardDb::commitPosted() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    posted_.wait(lock, [this] { return stopping_ || (!committing_ && !queue_.empty()); });
    if (stopping_) return;  // the destructor commits what is left
    lead(lock);
  }
}

void CardDb::lead(std::unique_lock<std::mutex>& lock) {
  committing_ = true;
  Batch batch;
  batch.swap(queue_);
  lock.unlock();
  commit(batch);
  lock.lock();
  committing_ = false;
  // Each waiting caller is woken alone: with many connections waiting, one
  // wake-up for all would have every one of them take the lock in turn.
  for (const auto& pending : batch) {
    pending->done = true;
    if (pending->waited) pending->wake.notify_one();
  }
  // Bodies handed in meanwhile: the first caller of run() among them leads
  // the next commit, or else the posting thread does.
  auto next = std::find_if(queue_.begin(), queue_.end(), [](const auto& pending) { return pending->waited; });
  if (next != queue_.end()) {
    (*next)->wake.notify_one();
  } else if (!queue_.empty()) {
    posted_.notify_one();
  }
}

void CardDb::commit(const Batch& batch) {
  if (batch.size() > 1) {
    try {
      emu::Transaction transaction(*writer_);
      for (const auto& pending : batch) pending->body(*writer_);
      transaction.commit();
      for (const auto& pending : batch) pending->ok = true;
      return;
    } catch (...) {
      // Rolled back: one body's failure must not be the others'.
    }
  }
  for (const auto& pending : batch) pending->ok = commitOne(*writer_, pending->body);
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
  std::unique_ptr<emu::Database> reader;
  {
    std::lock_guard lock(readMutex_);
    if (!readers_.empty()) {
      reader = std::move(readers_.back());
      readers_.pop_back();
    }
  }
  try {
    if (!reader) reader = std::make_unique<emu::Database>(path_);
    body(*reader);
  } catch (...) {
    return false;
  }
  std::lock_guard lock(readMutex_);
  readers_.push_back(std::move(reader));
  return true;
}

}  // namespace zep::zepd
