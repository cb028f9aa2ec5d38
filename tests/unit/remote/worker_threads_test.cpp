// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace zep::zepd {
namespace {

using namespace std::chrono_literals;

// Waits until `done` pieces of work have finished.
void waitFor(std::atomic<int>& finished, int done) {
  // Gives up after 2000 naps of 1 ms without failing, so the caller's own check has to report work
  // that did not finish.
  for (int i = 0; i < 2000 && finished.load() < done; ++i) std::this_thread::sleep_for(1ms);
}

TEST(WorkerThreads, AnEndedConnectionsThreadServesTheNext) {
  WorkerThreads workers(8);
  std::atomic<int> finished{0};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(workers.start([&] { ++finished; }));
    waitFor(finished, i + 1);
    // The counter goes up inside the work, before its thread is idle again. Starting the next
    // piece too early could need a second thread and break the count of 1 below.
    for (int w = 0; w < 2000 && workers.idle() == 0; ++w) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(finished.load(), 20);
  EXPECT_EQ(workers.threads(), 1);
}

TEST(WorkerThreads, RefusesWorkPastTheLimitAndRunsAllItTook) {
  WorkerThreads workers(3);
  std::promise<void> release;
  // A shared future can be copied into each piece of work, so one set_value() lets all three go.
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(workers.start([&, gate] {
      gate.wait();
      ++finished;
    }));
  // The three pieces are still held at the gate, so the limit is reached whatever the timing.
  EXPECT_FALSE(workers.start([&] { ++finished; }));
  release.set_value();
  workers.waitAll();
  EXPECT_EQ(finished.load(), 3);
  EXPECT_EQ(workers.threads(), 0);
  // Usable again after a wait.
  ASSERT_TRUE(workers.start([&] { ++finished; }));
  workers.waitAll();
  EXPECT_EQ(finished.load(), 4);
}

TEST(WorkerThreads, IdleThreadsEndAfterTheirKeepTime) {
  WorkerThreads workers(4, 20ms);
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(workers.start([&] {
      // The pause makes the four pieces likely to overlap, so that more than one thread has to
      // time out.
      std::this_thread::sleep_for(5ms);
      ++finished;
    }));
  waitFor(finished, 4);
  for (int i = 0; i < 2000 && workers.threads() > 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(workers.threads(), 0);
}

}  // namespace
}  // namespace zep::zepd
