// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/login_guard.h"

#include <gtest/gtest.h>

#include "zepd/remote/sessions.h"

namespace zep::zepd {
namespace {

using Clock = LoginGuard::Clock;

// One checked login that fails; true when it locked the address.
bool failAt(LoginGuard& guard, const std::string& address, Clock::time_point now, const std::string& user = "u") {
  // A refused login has no attempt, so the result is false both then and when a checked failure
  // does not lock the address.
  LoginGuard::Admission admission = guard.admit(address, user, now);
  return admission.attempt && admission.attempt->failed(now).address;
}

// Does nothing when the guard refuses the login, since there is then no attempt to conclude.
void succeedAt(LoginGuard& guard, const std::string& address, Clock::time_point now, const std::string& user = "u") {
  LoginGuard::Admission admission = guard.admit(address, user, now);
  if (admission.attempt) admission.attempt->succeeded(now);
}

// Times are passed in, so a minute's lock is tested without sleeping. Failures 1 to 4 leave the
// address open and the fifth locks it.
TEST(LoginGuard, FifthFailureLocksTheAddressForTheConfiguredTime) {
  LoginGuard guard(5, 60);
  const Clock::time_point t0 = Clock::now();
  for (int i = 1; i < 5; ++i) {
    EXPECT_FALSE(failAt(guard, "10.0.0.1", t0)) << i;
    EXPECT_EQ(guard.lockedFor("10.0.0.1", t0), 0);
  }
  EXPECT_TRUE(failAt(guard, "10.0.0.1", t0));
  // lockedFor() gives the seconds left. At least 60 is asked for, not exactly 60, so a value
  // rounded up also passes.
  EXPECT_GE(guard.lockedFor("10.0.0.1", t0), 60);
  EXPECT_GT(guard.lockedFor("10.0.0.1", t0 + std::chrono::seconds(59)), 0);
  EXPECT_EQ(guard.lockedFor("10.0.0.1", t0 + std::chrono::seconds(61)), 0);
  // Other addresses are not touched.
  EXPECT_EQ(guard.lockedFor("10.0.0.2", t0), 0);
  // After the lock the count starts again.
  EXPECT_FALSE(failAt(guard, "10.0.0.1", t0 + std::chrono::seconds(61)));
}

// With a limit of 3, two failures before the success would make the next one the third and lock.
// As the success clears them, it takes three new failures.
TEST(LoginGuard, SuccessClearsTheCount) {
  LoginGuard guard(3, 60);
  const Clock::time_point t0 = Clock::now();
  failAt(guard, "a", t0);
  failAt(guard, "a", t0);
  succeedAt(guard, "a", t0);
  EXPECT_FALSE(failAt(guard, "a", t0));
  EXPECT_FALSE(failAt(guard, "a", t0));
  EXPECT_TRUE(failAt(guard, "a", t0));
}

TEST(SessionTable, EnforcesTotalAndPerUserLimitsAndPublishesEachChange) {
  // Declared before the table, which holds a callback writing to it, so that it outlives the
  // table.
  std::vector<SessionInfo> published;
  SessionTable table([&](const std::vector<SessionInfo>& list) { published = list; });
  std::string refusal;
  // Three sessions in all, two for one user.
  const SessionLimits limits{3, 2};
  int a = table.open("root", "127.0.0.1", limits, true, refusal);
  int b = table.open("root", "127.0.0.2", limits, true, refusal);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  // Two of three places are taken, so it is root's own limit that refuses. A refused open()
  // returns 0 and puts the reason in `refusal`.
  EXPECT_EQ(table.open("root", "127.0.0.3", limits, true, refusal), 0);
  EXPECT_NE(refusal.find("cfgSsnMgtMaxSessionsPerUser"), std::string::npos) << refusal;
  int c = table.open("operator", "127.0.0.4", limits, true, refusal);
  EXPECT_NE(c, 0);
  EXPECT_EQ(table.open("guest", "127.0.0.5", limits, true, refusal), 0);
  // The closing parenthesis matters: without it the text would also match
  // cfgSsnMgtMaxSessionsPerUser.
  EXPECT_NE(refusal.find("(cfgSsnMgtMaxSessions)"), std::string::npos) << refusal;
  // Three entries after five calls: the two refused ones added nothing. Asserted because
  // published[2] is read next.
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[2].user, "operator");
  EXPECT_EQ(published[2].address, "127.0.0.4");
  table.close(a);
  EXPECT_EQ(published.size(), 2u);
  // Closing `a` freed a place, so the guest refused above now gets in.
  EXPECT_NE(table.open("guest", "127.0.0.5", limits, true, refusal), 0);
  // 0 means no limit.
  SessionTable open(nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_NE(open.open("root", "x", SessionLimits{}, true, refusal), 0);
}

// Lesser users cannot take every place: the last one waits for a login
// that may change the user entries.
TEST(SessionTable, TheLastPlaceIsKeptForAnAdministrator) {
  SessionTable table(nullptr);
  std::string refusal;
  // Three places and no limit per user, so only the total and the kept place can refuse here.
  const SessionLimits limits{3, 0};
  EXPECT_NE(table.open("reader1", "127.0.0.1", limits, false, refusal), 0);
  EXPECT_NE(table.open("reader2", "127.0.0.1", limits, false, refusal), 0);
  // One place is still free, but the fourth argument is false, so it is withheld. The same place
  // goes to root below, who passes true.
  EXPECT_EQ(table.open("reader3", "127.0.0.1", limits, false, refusal), 0);
  EXPECT_NE(refusal.find("kept for a login with user administration"), std::string::npos) << refusal;
  EXPECT_NE(table.open("root", "127.0.0.2", limits, true, refusal), 0);
  EXPECT_EQ(table.open("root", "127.0.0.2", limits, true, refusal), 0);
  EXPECT_NE(refusal.find("(cfgSsnMgtMaxSessions)"), std::string::npos) << refusal;
  // A card of one session has no place to keep.
  SessionTable single(nullptr);
  // Keeping the only place would shut out every user without user administration.
  EXPECT_NE(single.open("reader1", "127.0.0.1", SessionLimits{1, 0}, false, refusal), 0);
}

}  // namespace
}  // namespace zep::zepd
