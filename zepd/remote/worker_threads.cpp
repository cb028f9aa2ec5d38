// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/worker_threads.h"

#include <system_error>

namespace zep::zepd {

bool WorkerThreads::start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  joinEnded();
  if (busy_ >= maxBusy_) return false;
  ++busy_;
  quitting_ = false;
  // Every idle thread not yet promised queued work takes the next piece.
  if (idle_ > static_cast<int>(queue_.size())) {
    queue_.push_back(std::move(work));
    wake_.notify_one();
    return true;
  }
  Entry& entry = entries_.emplace_back();
  try {
    entry.thread = std::thread([this, &entry, first = std::move(work)]() mutable { serve(entry, std::move(first)); });
  } catch (const std::system_error&) {
    entries_.pop_back();
    --busy_;
    return false;
  }
  return true;
}

void WorkerThreads::serve(Entry& entry, std::function<void()> work) {
  for (;;) {
    work();
    work = nullptr;  // what it holds goes before the wait
    std::unique_lock lock(mutex_);
    --busy_;
    done_.notify_all();
    ++idle_;
    wake_.wait_for(lock, idleKeep_, [this] { return !queue_.empty() || quitting_; });
    --idle_;
    if (queue_.empty()) {
      entry.ended = true;
      done_.notify_all();
      return;
    }
    work = std::move(queue_.front());
    queue_.pop_front();
  }
}

void WorkerThreads::waitAll() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  quitting_ = true;
  wake_.notify_all();
  done_.wait(lock, [this] {
    for (const Entry& entry : entries_)
      if (!entry.ended) return false;
    return true;
  });
  joinEnded();
}

int WorkerThreads::threads() {
  std::lock_guard lock(mutex_);
  joinEnded();
  return static_cast<int>(entries_.size());
}

int WorkerThreads::idle() {
  std::lock_guard lock(mutex_);
  return idle_;
}

// With the mutex held: an ended entry's thread has released the mutex for
// the last time and only returns, so joining it cannot wait on us.
void WorkerThreads::joinEnded() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    it->thread.join();
    it = entries_.erase(it);
  }
}

}  // namespace zep::zepd
