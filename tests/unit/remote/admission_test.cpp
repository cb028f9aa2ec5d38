// SPDX-License-Identifier: Apache-2.0
// Who gets a place among zepd's connections, and how refusals are logged.
#include "zepd/remote/admission.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zepd/remote/refusal_log.h"

namespace zep::zepd {
namespace {

using Verdict = Admission::Verdict;

std::shared_ptr<Ticket> admit(Admission& admission, const std::string& address, Verdict expected) {
  Verdict verdict = Verdict::admitted;
  std::shared_ptr<Ticket> ticket = admission.admit(address, 0, verdict);
  EXPECT_EQ(verdict, expected) << address;
  EXPECT_EQ(ticket != nullptr, expected == Verdict::admitted) << address;
  return ticket;
}

TEST(Admission, CapsConnectionsNotLoggedInPerAddressAndFreesPlacesThatGo) {
  Admission admission({.sessions = 4, .pending = 16, .perAddress = 2, .refusals = 1});
  auto a1 = admit(admission, "127.0.3.1", Verdict::admitted);
  auto a2 = admit(admission, "127.0.3.1", Verdict::admitted);
  admit(admission, "127.0.3.1", Verdict::addressFull);
  auto b1 = admit(admission, "127.0.3.2", Verdict::admitted);
  EXPECT_EQ(admission.pending(), 3);
  a1.reset();
  EXPECT_EQ(admission.pendingFrom("127.0.3.1"), 1);
  auto a3 = admit(admission, "127.0.3.1", Verdict::admitted);
  // A place that logs in counts against the sessions, not the address.
  ASSERT_TRUE(a2->loggedIn());
  ASSERT_TRUE(a2->loggedIn()) << "a second call changes nothing";
  EXPECT_EQ(admission.sessions(), 1);
  EXPECT_EQ(admission.pendingFrom("127.0.3.1"), 1);
  auto a4 = admit(admission, "127.0.3.1", Verdict::admitted);
  a2.reset();
  EXPECT_EQ(admission.sessions(), 0);
  EXPECT_EQ(admission.pending(), 3);
}

// Full: a newcomer takes the oldest place of the address holding the most,
// when that holds at least two more than the newcomer's; otherwise it is
// turned away. The place taken is stopped and counts no more.
TEST(Admission, AFullServerMakesRoomForAddressesHoldingLess) {
  Admission admission({.sessions = 4, .pending = 4, .perAddress = 4, .refusals = 1});
  std::vector<std::shared_ptr<Ticket>> flood;
  for (int i = 0; i < 3; ++i) flood.push_back(admit(admission, "127.0.3.1", Verdict::admitted));
  auto other = admit(admission, "127.0.3.2", Verdict::admitted);
  admit(admission, "127.0.3.1", Verdict::serverFull);

  auto legit = admit(admission, "127.0.0.1", Verdict::admitted);
  EXPECT_TRUE(flood[0]->stopped()) << "the oldest of the busiest address";
  EXPECT_FALSE(flood[1]->stopped());
  EXPECT_FALSE(other->stopped());
  EXPECT_EQ(admission.pendingFrom("127.0.3.1"), 2);
  EXPECT_EQ(admission.pending(), 4);
  EXPECT_FALSE(flood[0]->loggedIn()) << "a stopped place cannot become a session";
  flood[0].reset();
  EXPECT_EQ(admission.pending(), 4) << "its place was counted as gone already";

  // 2, 1, 1 held: no address holds two more than a newcomer from 127.0.0.1.
  admit(admission, "127.0.0.1", Verdict::serverFull);
  admit(admission, "127.0.3.3", Verdict::admitted);  // holds 0: takes one of 127.0.3.1's
  EXPECT_TRUE(flood[1]->stopped());
}

TEST(Admission, SessionsHaveABudgetOfTheirOwn) {
  Admission admission({.sessions = 1, .pending = 2, .perAddress = 2, .refusals = 1});
  auto first = admit(admission, "127.0.0.1", Verdict::admitted);
  auto second = admit(admission, "127.0.0.1", Verdict::admitted);
  ASSERT_TRUE(first->loggedIn());
  EXPECT_FALSE(second->loggedIn()) << "the sessions' budget is spent";
  // The session's place no longer counts against those not logged in.
  auto third = admit(admission, "127.0.0.2", Verdict::admitted);
  admit(admission, "127.0.0.3", Verdict::serverFull);
  first.reset();
  EXPECT_TRUE(second->loggedIn());
}

TEST(Admission, StopAllStopsThoseNotLoggedIn) {
  Admission admission({.sessions = 2, .pending = 2, .perAddress = 2, .refusals = 2});
  auto waiting = admit(admission, "127.0.0.1", Verdict::admitted);
  auto session = admit(admission, "127.0.0.1", Verdict::admitted);
  ASSERT_TRUE(session->loggedIn());
  admission.stopAll();
  EXPECT_TRUE(waiting->stopped());
  EXPECT_FALSE(session->stopped()) << "a session finishes its request on the server's own flag";
  ASSERT_TRUE(admission.beginRefusal());
  ASSERT_TRUE(admission.beginRefusal());
  EXPECT_FALSE(admission.beginRefusal());
  admission.endRefusal();
  EXPECT_TRUE(admission.beginRefusal());
}

struct Noted {
  std::string address;
  std::int64_t atMs;
};

TEST(RefusalLog, OneLinePerAddressPerIntervalWithTheCount) {
  std::vector<std::string> lines;
  RefusalLog log([&](const std::string& line) { lines.push_back(line); }, 1000, 2);
  const Noted noted[] = {
      {"127.0.3.1", 0},  {"127.0.3.1", 10}, {"127.0.3.1", 20},  {"127.0.3.2", 30},
      {"127.0.3.3", 40}, {"127.0.3.4", 50}, {"127.0.3.1", 999}, {"127.0.3.1", 1500},
  };
  for (const Noted& n : noted) log.note(n.address, "full", n.atMs);
  log.flush(5000);
  const std::vector<std::string> expected = {
      "127.0.3.1 refused: full",
      "127.0.3.2 refused: full",
      "(other addresses) refused: full",  // only two addresses are kept
      "(other addresses) refused 1 more time in 1 s, last: full",
      "127.0.3.1 refused 3 more times in 1 s, last: full",
      "127.0.3.1 refused: full",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace zep::zepd
