// SPDX-License-Identifier: Apache-2.0
// zepd's log: what a client's text becomes in it, and how many lines
// connections that never log in can make it take.
#include <gtest/gtest.h>

#include <string>

#include "zepd/remote/serve_log.h"

namespace zep::zepd {
namespace {

using Clock = LineBudget::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ServeLog, EveryByteOutsidePrintableAsciiIsEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"root", "root"},
      {"x\nroot ok", "x\\x0aroot ok"},
      {"a\rb", "a\\x0db"},
      {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
      {std::string("nul\0z", 5), "nul\\x00z"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
      // A backslash is doubled, so no escape can be forged by the client.
      {"a\\x0ab", "a\\\\x0ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedForLog(c.in), c.out) << c.out;
}

TEST(ServeLog, ClippedKeepsAtMostTheLengthAndSaysSo) {
  EXPECT_EQ(clipped("root", kLoggedName), "root");
  EXPECT_EQ(clipped(std::string(kLoggedName, 'u'), kLoggedName), std::string(kLoggedName, 'u'));
  EXPECT_EQ(clipped(std::string(255, 'u'), kLoggedName), std::string(kLoggedName, 'u') + "...(255 bytes)");
}

// Lines let through by a budget over `duration`, `perSecond` tries a
// second from each of `addresses` addresses; and the lines reported left out.
struct Let {
  long through = 0, reportedLeftOut = 0, tried = 0;
};
Let drive(LineBudget& budget, int addresses, int perSecond, seconds duration, Clock::time_point t0) {
  Let let;
  const auto step = milliseconds(1000 / perSecond);
  for (auto t = t0; t < t0 + duration; t += step) {
    for (int i = 0; i < addresses; ++i) {
      long leftOut = 0;
      ++let.tried;
      if (budget.take("127.0.3." + std::to_string(i), t, leftOut)) {
        ++let.through;
        let.reportedLeftOut += leftOut;
      }
    }
  }
  return let;
}

TEST(ServeLog, LinesOfConnectionsNotLoggedInAreHeldToTheRate) {
  const struct {
    const char* name;
    int addresses, perSecond;
    long most;           // burst and rate over 60 s, per address and in all
    bool eachGetsTurns;  // every address has a line let through now and then
  } cases[] = {
      {"one address", 1, 1000, 200 + 10 * 60 + 1, true},
      {"four addresses", 4, 1000, 4 * (200 + 10 * 60 + 1), true},
      {"many addresses", 1000, 20, 2000 + 100 * 60 + 1, false},
  };
  for (const auto& c : cases) {
    LineBudget budget;
    const Clock::time_point t0 = Clock::now();
    const Let let = drive(budget, c.addresses, c.perSecond, seconds(60), t0);
    EXPECT_LE(let.through, c.most) << c.name;
    EXPECT_GT(let.through, c.most / 2) << c.name << ": the budget lets lines through";
    // Every line left out is reported, but for those after the last one let through.
    EXPECT_LE(let.through + let.reportedLeftOut, let.tried) << c.name;
    if (c.eachGetsTurns) {
      EXPECT_GE(let.through + let.reportedLeftOut, let.tried - c.addresses * c.perSecond) << c.name;
    }
  }
}

TEST(ServeLog, AQuietAddressGetsItsBurstBack) {
  LineBudget budget;
  const Clock::time_point t0 = Clock::now();
  long leftOut = 0;
  int through = 0;
  for (int i = 0; i < 1000; ++i) through += budget.take("127.0.0.1", t0, leftOut);
  EXPECT_EQ(through, 200);
  ASSERT_TRUE(budget.take("127.0.0.1", t0 + seconds(30), leftOut));
  EXPECT_EQ(leftOut, 800);
  through = 0;
  for (int i = 0; i < 1000; ++i) through += budget.take("127.0.0.1", t0 + seconds(30), leftOut);
  EXPECT_EQ(through, 199);
}

}  // namespace
}  // namespace zep::zepd
