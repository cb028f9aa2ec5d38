// SPDX-License-Identifier: Apache-2.0
// The remote transport's settings from the environment: a setting that is
// set but unusable is refused with a text naming it, never replaced by its
// default; a card is served all along, so a setting let through would log in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/served_card.h"

namespace {

using zeptest::Result;

constexpr const char *kRootPassword = "Settings-root-9secret";

// Run with a deadline: a setting that made zepctl wait (a FIFO as the CA
// file) ends as status 137.
Result zepctlWithin(const zeptest::ServedCard &served, const std::vector<std::string> &words,
                    const std::vector<std::string> &env) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "20", zeptest::binPath("zepctl")};
  argv.insert(argv.end(), words.begin(), words.end());
  zeptest::RunOptions options;
  options.env = served.card.env();
  options.env.insert(options.env.end(), env.begin(), env.end());
  return zeptest::run(argv, options);
}

TEST(RemoteSettings, UnusableSettingsAreRefusedWithTheirName) {
  zeptest::ServedCard served("korva3", kRootPassword);
  const std::string notPem = served.card.file("not-a-ca.pem");
  zeptest::writeFile(notPem, "just some text, no certificate\n");
  const std::string fifo = served.card.file("ca-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> login = {"-r", served.address(), "-u", "root", "-p", kRootPassword, "getsysinfo"};
  const struct {
    std::string env;
    std::string says;
  } cases[] = {
      {"ZEP_CONNECT_TIMEOUT=abc", "ZEP_CONNECT_TIMEOUT is \"abc\": give a number of seconds from 0.001 to 86400"},
      {"ZEP_CONNECT_TIMEOUT=", "ZEP_CONNECT_TIMEOUT is \"\": give a number"},
      {"ZEP_CONNECT_TIMEOUT=0", "ZEP_CONNECT_TIMEOUT is \"0\""},
      {"ZEP_CONNECT_TIMEOUT=-3", "ZEP_CONNECT_TIMEOUT is \"-3\""},
      {"ZEP_CONNECT_TIMEOUT=5s", "ZEP_CONNECT_TIMEOUT is \"5s\""},
      {"ZEP_CONNECT_TIMEOUT=86401", "ZEP_CONNECT_TIMEOUT is \"86401\""},
      {"ZEP_CONNECT_TIMEOUT=nan", "ZEP_CONNECT_TIMEOUT is \"nan\""},
      {"ZEP_REPLY_TIMEOUT=1e9", "ZEP_REPLY_TIMEOUT is \"1e9\""},
      {"ZEP_REPLY_TIMEOUT=\x1b[2Jx", "ZEP_REPLY_TIMEOUT is \"?[2Jx\""},
      {"ZEP_INSECURE=yes", "ZEP_INSECURE is \"yes\": give 1 (no verification) or 0"},
      {"ZEP_CA_FILE=", "ZEP_CA_FILE is set but empty"},
      {"ZEP_CA_FILE=" + notPem, "ZEP_CA_FILE " + notPem + " holds no PEM certificate"},
      {"ZEP_CA_FILE=" + fifo, "ZEP_CA_FILE " + fifo + " is not a regular file"},
      {"ZEP_CA_FILE=" + served.card.stateDir(), "ZEP_CA_FILE " + served.card.stateDir() + " is not a regular file"},
      {"ZEP_CA_FILE=" + served.card.file("missing"),
       "cannot read ZEP_CA_FILE " + served.card.file("missing") + ": No such file or directory"},
  };
  for (const auto &c : cases) {
    Result r = zepctlWithin(served, login, {c.env});
    EXPECT_EQ(r.status, 255) << c.env;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.env << ": " << r.out;
    EXPECT_EQ(r.out.find("getsysinfo"), std::string::npos) << c.env;
  }

  // Good values of the same settings log in.
  for (const std::string &env : {std::string("ZEP_CONNECT_TIMEOUT=2.5"), std::string("ZEP_REPLY_TIMEOUT=20"),
                                 std::string("ZEP_INSECURE=0"), "ZEP_CA_FILE=" + served.card.file("server.crt")}) {
    Result r = zepctlWithin(served, login, {env});
    EXPECT_EQ(r.status, 0) << env << ": " << r.out << r.err;
  }
}

TEST(RemoteSettings, APortThatIsNotANumberIsAnInvalidPort) {
  zeptest::ServedCard served("korva3", kRootPassword);
  // The tool reads "abc" and "" after a colon as ports 0 and refused; the
  // library names port 0 for what it is.
  Result r = zepctlWithin(served, {"-r", "127.0.0.1:abc", "-u", "root", "-p", kRootPassword, "getsysinfo"}, {});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("invalid port 0 for 127.0.0.1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("connection refused"), std::string::npos) << r.out;
}

}  // namespace
