// SPDX-License-Identifier: Apache-2.0
// The logs of a card served by zepd, read with zepctl -r: the same listings
// as on the local card, and the logins themselves in the ZEP log.
#include <gtest/gtest.h>

#include <string>

#include "served_card.h"
#include "support/process.h"

namespace {

using logtest::ServedCard;
using zeptest::Result;

std::string dump(const zeptest::Card &card, const std::string &log) { return card.zepd({"log", "dump", log}).out; }

TEST(RemoteLogs, ListingsMatchWhatTheCardHolds) {
  ServedCard served("korva3");
  ASSERT_EQ(served.card.zepd({"log", "fill", "--sel", "1000", "--trace-lines", "2000"}).status, 0);
  Result sel = served.zepctl({"getsel", "-A", "-v"});
  EXPECT_EQ(sel.status, 0) << sel.out << sel.err;
  EXPECT_EQ(sel.out, dump(served.card, "sel") + "1000 records returned.\r\n");
  Result trace = served.zepctl({"gettracelog"});
  EXPECT_EQ(trace.status, 0);
  // The trace has grown by the logins since; what was listed is its start.
  const std::string held = dump(served.card, "trace");
  EXPECT_GT(trace.out.size(), 2000u * 60);
  EXPECT_EQ(held.compare(0, trace.out.size(), trace.out), 0);
}

TEST(RemoteLogs, LoginsAndRefusedLoginsAreLogged) {
  ServedCard served("pelo");
  EXPECT_NE(served.zepctl({"getsysinfo"}, "wrong-password").status, 0);
  EXPECT_EQ(served.zepctl({"getsysinfo"}).status, 0);
  Result log = served.zepctl({"getzeplog", "-A"});
  EXPECT_NE(log.out.find("|loginfail|"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("|login|"), std::string::npos) << log.out;
}

}  // namespace
