// SPDX-License-Identifier: Apache-2.0
// Waits: whole seconds, resumed when a signal cuts them short.
#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

#include "zep/zepctlxt_runtime.h"

namespace {

// sleep() of this test program: records each call and, while a script is
// loaded, answers from it as an interrupted or completed sleep would; with no
// script it really sleeps.
struct SleepScript {
  bool active = false;
  std::deque<unsigned int> unslept;  // what each call reports left
  std::vector<unsigned int> calls;
} script;

}  // namespace

extern "C" unsigned int sleep(unsigned int seconds) {
  script.calls.push_back(seconds);
  if (!script.active) {
    using Sleep = unsigned int (*)(unsigned int);
    static const auto real = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "sleep"));
    return real(seconds);
  }
  if (script.unslept.empty()) return 0;
  const unsigned int left = script.unslept.front();
  script.unslept.pop_front();
  errno = EINTR;  // as sleep leaves it when a signal ended the wait
  return left;
}

namespace {

struct Scripted {
  explicit Scripted(std::deque<unsigned int> unslept) { script = {true, std::move(unslept), {}}; }
  ~Scripted() { script = {}; }
};

TEST(SpadmDelay, NegativeCountFailsAtOnce) {
  Scripted s({});
  EXPECT_EQ(spadm_delay(-1), SPADM_DELAY_NEGATIVE);
  EXPECT_EQ(spadm_delay(-3600), SPADM_DELAY_NEGATIVE);
  EXPECT_EQ(spadm_delay(0), 0);
  EXPECT_TRUE(script.calls.empty());
}

TEST(SpadmDelay, AnUninterruptedWaitIsOneSleep) {
  Scripted s({});
  EXPECT_EQ(spadm_delay(90), 0);
  EXPECT_EQ(script.calls, std::vector<unsigned int>{90});
}

TEST(SpadmDelay, ResumesAfterEachSignalRoundingWhatIsLeftUp) {
  // Cut short with 3 s and then less than a second left: sleep reports
  // whole seconds and drops the fraction, so each resumption adds one.
  Scripted s({3, 0});
  EXPECT_EQ(spadm_delay(5), 0);
  EXPECT_EQ(script.calls, (std::vector<unsigned int>{5, 4, 1}));
}

void onAlarm(int) {}

TEST(SpadmDelay, SignalsDoNotShortenARealWait) {
  // Signals arrive 0.3 s and 1.7 s into a 2 s wait: the first leaves more
  // than a second, the second less than one.
  struct sigaction action = {};
  action.sa_handler = onAlarm;  // no SA_RESTART: the signal ends the sleep
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  itimerval timer = {{1, 400000}, {0, 300000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(spadm_delay(2), 0);
  const auto slept = std::chrono::steady_clock::now() - start;

  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  EXPECT_GE(slept, std::chrono::seconds(2));
  EXPECT_GE(script.calls.size(), 2u) << "the wait was never cut short";
  script = {};
}

volatile sig_atomic_t ticks = 0;
constexpr int kMostTicks = 40;

void onTick(int) {
  // Stop the ticking after kMostTicks, so a wait that never ends fails the
  // test instead of hanging it.
  ticks = ticks + 1;
  if (ticks >= kMostTicks) {
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
}

TEST(SpadmDelay, SignalsFasterThanASecondDoNotHoldTheWaitOpen) {
  // A signal every 0.25 s: each cut leaves a fraction that sleep() drops, so
  // what the wait still owes must come from the clock, not from sleep() alone.
  struct sigaction action = {};
  action.sa_handler = onTick;
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  ticks = 0;
  itimerval timer = {{0, 250000}, {0, 250000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(spadm_delay(2), 0);
  const auto slept = std::chrono::steady_clock::now() - start;
  const int seen = ticks;

  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  EXPECT_GE(slept, std::chrono::seconds(2));
  EXPECT_LT(seen, kMostTicks) << "the wait only ended once the signals stopped";
  EXPECT_GE(seen, 2) << "the wait was never cut short";
  script = {};
}

}  // namespace
