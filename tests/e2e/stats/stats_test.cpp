// SPDX-License-Identifier: Apache-2.0
// ZEP_STATS=1: the controller library's count of an invocation's exchanges,
// one line on standard error at the end; nothing without the variable.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/process.h"

namespace {

struct Counts {
  long exchanges = -1, commands = -1, reads = -1, writes = -1, files = -1, handshakes = -1, logins = -1,
       roundTrips = -1, cached = -1;
};

// Parses the single stats line of `err`; fails the test when there is not exactly one.
Counts parse(const std::string& err) {
  static const std::regex line(
      "zep stats: exchanges=(\\d+) commands=(\\d+) reads=(\\d+) writes=(\\d+) files=(\\d+) handshakes=(\\d+)"
      " logins=(\\d+) round_trips=(\\d+) cached=(\\d+)\n");
  std::smatch m;
  Counts c;
  EXPECT_TRUE(std::regex_match(err, m, line)) << err;
  if (m.size() != 10) return c;
  c = {std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4]), std::stol(m[5]),
       std::stol(m[6]), std::stol(m[7]), std::stol(m[8]), std::stol(m[9])};
  return c;
}

TEST(Stats, NothingWithoutTheVariable) {
  zeptest::Card card("korva3");
  auto r = card.zepctl({"getsysinfo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Stats, CountsEachKindOfExchange) {
  zeptest::Card card("korva3");
  zeptest::RunOptions stats;
  stats.env = {"ZEP_STATS=1"};
  struct Case {
    std::vector<std::string> args;
    bool (*expected)(const Counts&);
  };
  const Case cases[] = {
      // One firmware command; the platform detection reads one object.
      {{"getsysinfo"}, [](const Counts& c) { return c.commands == 1 && c.writes == 0 && c.files == 0; }},
      {{"config", "-g", "cfgSerial", "-o", "cfgSerialBaudRate", "57600"},
       [](const Counts& c) { return c.writes == 1; }},
      {{"getconfig", "-f", "backup.ini"}, [](const Counts& c) { return c.reads + c.commands > 10; }},
  };
  for (const Case& test : cases) {
    zeptest::RunOptions options = stats;
    options.cwd = card.stateDir();
    auto r = card.zepctl(test.args, options);
    EXPECT_EQ(r.status, 0) << test.args[0] << r.out;
    Counts c = parse(r.err);
    EXPECT_TRUE(test.expected(c)) << test.args[0] << ": " << r.err;
    EXPECT_EQ(c.exchanges, c.commands + c.reads + c.writes + c.files) << r.err;
    EXPECT_EQ(c.handshakes, 0) << "a local card needs no TLS";
    EXPECT_EQ(c.logins, 0) << "nor a login";
    EXPECT_EQ(c.roundTrips, 0) << r.err;
    EXPECT_EQ(c.cached, 0) << "the local card answers every read itself";
  }
}

}  // namespace
