// SPDX-License-Identifier: Apache-2.0
// zepd's numeric options: a value out of its range is a usage error that
// names the option, never a value wrapped into a narrower type.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs zepd once per row with a value outside its option's range, or one that is no plain number,
// and expects status 2 with the option named in the error text. A second table then takes values
// from the ends of the ranges and expects zepd to get past its options. The serve rows point at a
// folder without a card, so that even an accepted value ends the program instead of leaving a
// server running.
TEST(ZepdOptionRanges, OutOfRangeValuesAreUsageErrorsNamingTheOption) {
  Card card("korva3");
  const std::string &dir = card.stateDir();
  // A serve that got past its options would find no card here and end.
  const std::string none = card.file("none");
  // Several values would look harmless once cut to 32 bits: 4294967297 would become 1, 4294967811
  // would become 515 and 4294967360 would become 64. The idle time-outs 2200000 and 4294968 pass
  // the signed and the unsigned 32-bit limit when multiplied by 1000 for milliseconds.
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"serve", "--state", none, "--idle-timeout", "2200000"}, "--idle-timeout"},
      {{"serve", "--state", none, "--idle-timeout", "4294968"}, "--idle-timeout"},
      {{"serve", "--state", none, "--idle-timeout", "0"}, "--idle-timeout"},
      {{"serve", "--state", none, "--idle-timeout", "99999999999999999999"}, "--idle-timeout"},
      {{"serve", "--state", none, "--idle-timeout", " 5"}, "--idle-timeout"},
      {{"serve", "--state", none, "--lockout-seconds", "31536001"}, "--lockout-seconds"},
      {{"serve", "--state", none, "--lockout-failures", "-1"}, "--lockout-failures"},
      {{"serve", "--state", none, "--login-timeout", "3601"}, "--login-timeout"},
      {{"serve", "--state", none, "--max-pending", "0"}, "--max-pending"},
      {{"serve", "--state", none, "--max-per-address", "65537"}, "--max-per-address"},
      {{"serve", "--state", none, "--listen", "127.0.0.1:80000"}, "--listen"},
      {{"serve", "--state", none, "--listen", "127.0.0.1:-1"}, "--listen"},
      {{"serve", "--state", none, "--listen", "127.0.0.1:http"}, "--listen"},
      {{"fault", "--state", dir, "add", "command", "getsysinfo", "--code", "2147483648"}, "--code"},
      {{"fault", "--state", dir, "add", "transport", "515", "--count", "4294967297"}, "--count"},
      {{"fault", "--state", dir, "add", "transport", "515", "--seconds", "9223372036854775807"}, "--seconds"},
      {{"fault", "--state", dir, "add", "object-status", "4294967811"}, "status"},
      {{"fault", "--state", dir, "add", "object-status", "515", "--object", "1.4294967296"}, "--object"},
      {{"log", "fill", "--state", dir, "--sel", "99999999999"}, "--sel"},
      {{"log", "fill", "--state", dir, "--trace-width", "4294967360"}, "--trace-width"},
      {{"log", "fill", "--state", dir, "--zeplog", "-1"}, "--zeplog"},
      {{"image", "build", "--platform", "1", "--version", "v", "-o", none, "--seed", "4294967296"}, "--seed"},
      {{"image", "pace", "--state", dir, "--tftp-wait-ms", "999999999999"}, "--tftp-wait-ms"},
      {{"user", "--state", dir, "--name", "x", "--privilege", "0x100000000"}, "--privilege"},
      {{"user", "--state", dir, "--name", "x", "--privilege", "all"}, "--privilege"},
  };
  for (const auto &c : cases) {
    Result r = card.zepd(c.args);
    // The bad value stands last in every row; a new row must keep to that, or the messages name
    // the wrong word.
    const std::string value = c.args.back();
    EXPECT_EQ(r.status, 2) << c.named << " " << value << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.named << " " << value << ": " << r.err;
  }
  // The ends of the ranges are taken.
  const std::vector<std::string> taken[] = {
      {"serve", "--state", none, "--idle-timeout", "604800", "--lockout-seconds", "31536000"},
      {"serve", "--state", none, "--login-timeout", "1", "--max-per-address", "1", "--listen", "127.0.0.1:65535"},
  };
  // 604800 seconds are 7 days and 31536000 are 365 days; the first table refuses 31536001. 65535
  // is the highest TCP port.
  for (const auto &args : taken) {
    Result r = card.zepd(args);
    // Status 1 with "no card in" shows that the options were accepted and serve went on to look
    // for its card; a refused value would give 2.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no card in"), std::string::npos) << r.err;
  }
}

}  // namespace
