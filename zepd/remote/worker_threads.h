// SPDX-License-Identifier: Apache-2.0
// The threads that serve connections, one connection each at a time. A
// thread whose connection has ended waits a while for the next one before
// it exits, so a busy server does not create and tear down a thread (and
// its stack mapping) for every connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace zep::zepd {

class WorkerThreads {
 public:
  explicit WorkerThreads(int maxBusy, std::chrono::milliseconds idleKeep = std::chrono::seconds(30))
      : maxBusy_(maxBusy), idleKeep_(idleKeep) {}
  // Waits for the work in hand, then ends every thread.
  ~WorkerThreads() { waitAll(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `work` on an idle thread or a new one; false, and `work` is not
  // run, when `maxBusy` pieces of work are running already or no thread
  // can be made.
  [[nodiscard]] bool start(std::function<void()> work);
  // Returns once no work is running or waiting; the idle threads then end
  // and are joined. start() may be used again afterwards.
  void waitAll();

  // For tests: threads that exist now, busy or idle; those idle.
  [[nodiscard]] int threads();
  int idle();

 private:
  struct Entry {
    std::thread thread;
    bool ended = false;
  };
  void serve(Entry& entry, std::function<void()> work);
  void joinEnded();

  const int maxBusy_;
  const std::chrono::milliseconds idleKeep_;
  std::mutex mutex_;
  std::condition_variable wake_;  // work queued, or quitting
  std::condition_variable done_;  // work finished, or a thread ended
  std::deque<std::function<void()>> queue_;
  int busy_ = 0;  // work running or queued
  int idle_ = 0;  // threads waiting for work
  bool quitting_ = false;
  std::list<Entry> entries_;
};

}  // namespace zep::zepd
