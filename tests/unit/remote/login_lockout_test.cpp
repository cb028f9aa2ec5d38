// SPDX-License-Identifier: Apache-2.0
// The login guard against the ways around a lockout: many addresses at one
// name, many checks at once, a success of some other login, and a table
// filled with names an attacker chose.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zepd/remote/login_guard.h"

namespace zep::zepd {
namespace {

using Clock = LoginGuard::Clock;
using std::chrono::seconds;

std::string address(int i) { return "127.0.1." + std::to_string(i); }

// Guesses at `user` from addresses 1..`addresses` in turn, `rounds` times
// over; the number of passwords actually checked.
int rotate(LoginGuard& guard, const std::string& user, int addresses, int rounds, Clock::time_point now) {
  int checked = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 1; i <= addresses; ++i) {
      LoginGuard::Admission admission = guard.admit(address(i), user, now);
      if (!admission.attempt) continue;
      ++checked;
      admission.attempt->failed(now);
    }
  }
  return checked;
}

TEST(LoginLockout, GuessesSpreadOverManyAddressesAreHeldToTheLimitPerName) {
  LoginGuard guard(5, 60);
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(rotate(guard, "root", 25, 4, t0), 5) << "100 guesses over 25 addresses";
  // Still locked a little later, open again after the lock period, for
  // another 5 only.
  EXPECT_EQ(rotate(guard, "root", 25, 1, t0 + seconds(59)), 0);
  EXPECT_EQ(rotate(guard, "root", 25, 4, t0 + seconds(61)), 5);
  // Root's lock is root's alone: another name gets its own 5.
  EXPECT_EQ(rotate(guard, "operator", 25, 1, t0 + seconds(62)), 5);
}

TEST(LoginLockout, ChecksInHandCountAgainstTheLimit) {
  struct Case {
    const char* name;
    bool manyAddresses;
  };
  for (const Case c : {Case{"one address", false}, Case{"many addresses, one name", true}}) {
    LoginGuard::Limits limits;
    limits.busyWaitMs = 0;
    LoginGuard guard(limits);
    const Clock::time_point t0 = Clock::now();
    std::vector<LoginGuard::Attempt> inHand;
    for (int i = 0; i < 200; ++i) {
      LoginGuard::Admission admission = guard.admit(c.manyAddresses ? address(i % 25) : "127.0.0.9", "root", t0);
      if (admission.attempt) {
        inHand.push_back(std::move(*admission.attempt));
      } else {
        EXPECT_EQ(admission.verdict,
                  c.manyAddresses ? LoginGuard::Verdict::nameLocked : LoginGuard::Verdict::addressLocked)
            << c.name;
        EXPECT_TRUE(admission.busy) << c.name;
      }
    }
    EXPECT_EQ(inHand.size(), 5u) << c.name << ": 200 logins at once";
    for (auto& attempt : inHand) attempt.failed(t0);
    EXPECT_FALSE(guard.admit(c.manyAddresses ? address(7) : "127.0.0.9", "root", t0).attempt) << c.name;
  }
}

// Logins of one address at once beyond the limit wait for the checks in
// hand, and go ahead when those succeed.
TEST(LoginLockout, ALoginBeyondTheChecksInHandWaitsForThem) {
  struct Case {
    const char* name;
    bool succeeds;
  };
  for (const Case c : {Case{"the check in hand succeeds", true}, Case{"it fails and locks", false}}) {
    LoginGuard guard(1, 60);
    auto held = guard.admit("127.0.0.1", "root");
    ASSERT_TRUE(held.attempt);
    std::optional<LoginGuard::Admission> waiting;
    std::thread other([&] { waiting.emplace(guard.admit("127.0.0.1", "root")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.succeeds) {
      held.attempt->succeeded();
    } else {
      held.attempt->failed();
    }
    other.join();  // the wait has its own deadline of 5 s
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->attempt.has_value(), c.succeeds) << c.name;
    EXPECT_EQ(waiting->busy, false) << c.name;
  }
}

TEST(LoginLockout, AnAttemptDroppedUnconcludedGivesItsPlaceBack) {
  LoginGuard guard(2, 60);
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 10; ++i) {
    LoginGuard::Admission admission = guard.admit("a", "root", t0);
    ASSERT_TRUE(admission.attempt) << i;
  }
}

// Whatever other logins do from the address, it keeps its count of
// failures at root; only root's own success there clears it.
TEST(LoginLockout, OnlyASuccessOfTheFailedNameClearsTheAddressCount) {
  struct Case {
    const char* name;
    std::vector<std::string> between;  // users who log in successfully between the guesses
    bool cleared;
  };
  const Case cases[] = {
      {"no one", {}, false},
      {"another user", {"zepctluser"}, false},
      {"another user, often", {"zepctluser", "zepctluser", "operator"}, false},
      {"root itself", {"root"}, true},
  };
  for (const Case& c : cases) {
    LoginGuard guard(3, 60);
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 2; ++i) {
      auto admission = guard.admit("127.0.0.1", "root", t0);
      ASSERT_TRUE(admission.attempt) << c.name;
      admission.attempt->failed(t0);
    }
    for (const std::string& user : c.between) {
      auto admission = guard.admit("127.0.0.1", user, t0);
      ASSERT_TRUE(admission.attempt) << c.name;
      admission.attempt->succeeded(t0);
    }
    auto third = guard.admit("127.0.0.1", "root", t0);
    ASSERT_TRUE(third.attempt) << c.name;
    EXPECT_EQ(third.attempt->failed(t0).address, !c.cleared) << c.name;
  }
}

// An address the name logged in from is exempt from the name's lock (not
// from its own), so a flood at root from elsewhere does not lock root out.
TEST(LoginLockout, TheOwnersAddressIsExemptFromTheNamesLock) {
  LoginGuard guard(5, 60);
  const Clock::time_point t0 = Clock::now();
  {
    auto admission = guard.admit("127.0.0.1", "root", t0);
    ASSERT_TRUE(admission.attempt);
    admission.attempt->succeeded(t0);
  }
  EXPECT_EQ(rotate(guard, "root", 25, 4, t0 + seconds(1)), 5);
  EXPECT_FALSE(guard.admit("127.0.9.9", "root", t0 + seconds(2)).attempt) << "a new address is locked out";
  EXPECT_TRUE(guard.admit("127.0.0.1", "root", t0 + seconds(2)).attempt) << "the owner's address is not";
  // The exemption lasts a day.
  rotate(guard, "root", 25, 4, t0 + seconds(24 * 3600 + 2));
  EXPECT_FALSE(guard.admit("127.0.0.1", "root", t0 + seconds(24 * 3600 + 3)).attempt);
}

TEST(LoginLockout, RefusalsWhileLockedAreCountedOnceWhenTheLockEnds) {
  LoginGuard guard(2, 60);
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 2; ++i) guard.admit("10.0.0.1", "u", t0).attempt->failed(t0);
  int first = 0;
  for (int i = 0; i < 1000; ++i) {
    auto admission = guard.admit("10.0.0.1", "other" + std::to_string(i % 2), t0 + seconds(1));
    ASSERT_FALSE(admission.attempt);
    first += admission.first;
    EXPECT_TRUE(admission.ended.empty());
  }
  EXPECT_EQ(first, 1) << "only the first refusal of the lock is worth a line";
  auto after = guard.admit("10.0.0.2", "x", t0 + seconds(61));
  ASSERT_EQ(after.ended.size(), 1u);
  EXPECT_FALSE(after.ended[0].byName);
  EXPECT_EQ(after.ended[0].key, "10.0.0.1");
  EXPECT_EQ(after.ended[0].refused, 1000);
  EXPECT_TRUE(guard.admit("10.0.0.3", "x", t0 + seconds(63)).ended.empty()) << "reported once";
}

TEST(LoginLockout, TablesStayBoundedUnderNamesAndAddressesAnAttackerChooses) {
  LoginGuard::Limits limits;
  limits.failures = 5;
  limits.maxEntries = 256;
  limits.maxTrustedNames = 8;
  limits.maxTrustedPerName = 4;
  LoginGuard guard(limits);
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 20000; ++i) {
    const std::string from =
        "127." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    auto admission = guard.admit(from, std::string(200, 'n') + std::to_string(i), t0);
    ASSERT_TRUE(admission.attempt) << i;
    if (i % 2 == 0) {
      admission.attempt->failed(t0);
    } else {
      admission.attempt->succeeded(t0);
    }
  }
  EXPECT_LE(guard.entries(), 2 * 256u + 8 * 4u);
}

}  // namespace
}  // namespace zep::zepd
