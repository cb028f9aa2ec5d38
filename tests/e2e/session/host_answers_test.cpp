// SPDX-License-Identifier: Apache-2.0
// What the host answers itself as the first word (--help, -h, --version),
// and what it adds on standard error about passwords; the extension's own
// texts and statuses stay as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

std::string joined(const std::vector<std::string> &words) {
  std::string line;
  for (const auto &w : words) line += w + " ";
  return line;
}

const std::string kNeedBoth = "ERROR: -r option requires -u and either -p or -i to be specified\n";
const std::string kHint =
    "zepctl: with -r and -u, the password may also come from the private file named by ZEPCTL_PASSWORD_FILE, "
    "or from ZEPCTL_PASSWORD\n";

TEST(HostAnswers, HelpAndVersionAsTheFirstWord) {
  Card card;
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-h", "getsysinfo"}, {"--help", "-r", "127.0.0.1"}}) {
    Result r = card.zepctl(args);
    EXPECT_EQ(r.status, 0) << joined(args);
    EXPECT_EQ(r.err, "") << joined(args);
    EXPECT_EQ(r.out.rfind("usage: zepctl [GLOBAL OPTIONS] SUBCOMMAND [ARGS]\n", 0), 0u) << joined(args) << r.out;
    // Every global option is named; the subcommands are left to `zepctl help`.
    for (const char *option : {"-v MASK", "-l MASK", "-L FILE", "-t VALUE", "-r ADDR", "-u USER", "-p PASSWORD",
                               "  -i ", "  -S ", "  -d ", "  -b ", "ZEPCTL_PASSWORD_FILE", "zepctl help "})
      EXPECT_NE(r.out.find(option), std::string::npos) << joined(args) << ": " << option;
    EXPECT_EQ(r.out.find("getsysinfo"), std::string::npos) << joined(args);
    EXPECT_EQ(r.out.find("getconfig"), std::string::npos) << joined(args);
  }
  const std::string version = ZEPCTL_TEST_VERSION;
  Result v = card.zepctl({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "zepctl host " + version + "\nzepctl version " + version + "\n");
  EXPECT_EQ(v.err, "");

  // Anywhere else they are the extension's illegal options, as before.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } later[] = {
      {{"-v", "3", "--help"}, " ERROR: illegal option -- -\n"},
      {{"-v", "3", "-h"}, " ERROR: illegal option -- h\n"},
      {{"-d", "--version"}, " ERROR: illegal option -- -\n"},
  };
  for (const auto &c : later) {
    Result r = card.zepctl(c.args);
    EXPECT_EQ(r.status, 255) << joined(c.args);
    EXPECT_EQ(r.out, c.out) << joined(c.args);
    EXPECT_EQ(r.err, "") << joined(c.args);
  }
}

TEST(HostAnswers, PasswordSourcesAreNamedAndNeverGuessed) {
  Card card;
  const std::string file = card.file("pw");
  zeptest::writeFile(file, "From-the-file-1\n");
  chmod(file.c_str(), 0600);
  const std::string both1 = "ZEPCTL_PASSWORD=From-the-variable-1";
  const std::string both2 = "ZEPCTL_PASSWORD_FILE=" + file;
  const std::string bothRefused = "zepctl: both ZEPCTL_PASSWORD and ZEPCTL_PASSWORD_FILE are set; unset one of them\n";
  // Port 9 on loopback has no listener: a password that got through ends at the transport.
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string out;  // empty: not checked (the transport's failure)
    std::string err;
  } cases[] = {
      {{}, {"-r", "127.0.0.1:9", "-u", "root", "getsysinfo"}, kNeedBoth, kHint},
      {{}, {"-r", "127.0.0.1:9", "getsysinfo"}, kNeedBoth, kHint},
      {{}, {"-r", "127.0.0.1:9", "-p", "pw", "getsysinfo"}, kNeedBoth, ""},
      {{},
       {"-r", "127.0.0.1:9", "-u", "root", "-i", "getsysinfo"},
       "ERROR: -u requires either -p or -i to be specified\n",
       ""},
      {{both1, both2}, {"-r", "127.0.0.1:9", "-u", "root", "getsysinfo"}, "", bothRefused},
      {{both2, both1}, {"-r", "127.0.0.1:9", "-u", "root", "getsysinfo"}, "", bothRefused},
      // Sources that are not needed are not looked at.
      {{both1, both2}, {"-r", "127.0.0.1:9", "-u", "root", "-p", "Typed-pw-1", "getsysinfo"}, "", ""},
  };
  for (const auto &c : cases) {
    zeptest::RunOptions options;
    options.env = c.env;
    Result r = card.zepctl(c.args, options);
    EXPECT_EQ(r.status, 255) << joined(c.args);
    EXPECT_EQ(r.err, c.err) << joined(c.args);
    if (!c.out.empty() || c.err == bothRefused) {
      EXPECT_EQ(r.out, c.out) << joined(c.args);
    }
    EXPECT_EQ(r.out.find("From-the-"), std::string::npos) << joined(c.args);
  }
}

}  // namespace
