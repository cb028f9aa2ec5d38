// SPDX-License-Identifier: Apache-2.0
// Scripts hand the password over without a command line that shows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;

// Runs zepctl as a remote login that names a user but no password, and varies the environment to
// pin down where a password may come from. kRemote is the shared command line, and kNeedBoth is
// the answer when no password is found. No run can succeed, since nothing listens at the address,
// so an accepted password is recognised by a failure other than kNeedBoth. A bad source must
// instead stop the run with one exact line on standard error.
const std::string kNeedBoth = "ERROR: -r option requires -u and either -p or -i to be specified\n";

// Port 9 on loopback has no listener: an accepted password gets as far as the transport.
const std::vector<std::string> kRemote = {"-r", "127.0.0.1:9", "-u", "root", "getsysinfo"};

TEST(PasswordSource, EnvironmentAndPrivateFile) {
  Card card;
  zeptest::RunOptions none;
  Result without = card.zepctl(kRemote, none);
  EXPECT_EQ(without.out, kNeedBoth);
  EXPECT_EQ(without.status, 255);

  zeptest::RunOptions fromEnv;
  fromEnv.env = {"ZEPCTL_PASSWORD=Secret1"};
  Result env = card.zepctl(kRemote, fromEnv);
  // The status is nonzero with or without a password, so only the missing kNeedBoth line proves
  // that the variable was used.
  EXPECT_EQ(env.out.find(kNeedBoth), std::string::npos) << env.out;
  EXPECT_EQ(env.out.find("Secret1"), std::string::npos);
  EXPECT_NE(env.status, 0);

  const std::string file = card.file("pw");
  zeptest::writeFile(file, "Secret2\nsecond line\n");
  // Mode 0600 is required: the same kind of file with mode 0644 is refused in
  // BadSourcesAreErrorsNeverAnEmptyPassword.
  chmod(file.c_str(), 0600);
  zeptest::RunOptions fromFile;
  fromFile.env = {"ZEPCTL_PASSWORD_FILE=" + file};
  Result viaFile = card.zepctl(kRemote, fromFile);
  EXPECT_EQ(viaFile.out.find(kNeedBoth), std::string::npos) << viaFile.out;
  EXPECT_EQ(viaFile.err, "");
}

TEST(PasswordSource, OptionsSeenAsTheExtensionScansThem) {
  // -S gives its argument back, also when that is the rest of its own word.
  Card card;
  zeptest::RunOptions fromEnv;
  fromEnv.env = {"ZEPCTL_PASSWORD=Secret1"};
  // In "-Sr", S takes "r" and gives it back, so r becomes an option whose address is the next
  // word; "-Suroot" likewise ends as -u root. A scan that missed either one would supply no
  // password, and kNeedBoth would appear.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"-S", "-r127.0.0.1:9", "-uroot", "getsysinfo"},
           {"-Sr", "127.0.0.1:9", "-Suroot", "getsysinfo"},
           {"-dSr127.0.0.1:9", "-u", "root", "getsysinfo"},
       }) {
    Result r = card.zepctl(args, fromEnv);
    EXPECT_EQ(r.out.find(kNeedBoth), std::string::npos) << args[0] << ": " << r.out;
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_NE(r.status, 0) << args[0];
  }
}

TEST(PasswordSource, BadSourcesAreErrorsNeverAnEmptyPassword) {
  Card card;
  const std::string shared = card.file("shared");
  zeptest::writeFile(shared, "pw\n");
  chmod(shared.c_str(), 0644);
  const std::string empty = card.file("empty");
  // A lone line feed makes the file non-empty while its first line is empty.
  zeptest::writeFile(empty, "\n");
  chmod(empty.c_str(), 0600);
  struct Case {
    std::string env;
    std::string error;
  } cases[] = {
      {"ZEPCTL_PASSWORD=", "zepctl: ZEPCTL_PASSWORD is set but empty\n"},
      {"ZEPCTL_PASSWORD_FILE=" + shared,
       "zepctl: ZEPCTL_PASSWORD_FILE " + shared + " may be read by others; make it private (chmod 600)\n"},
      {"ZEPCTL_PASSWORD_FILE=" + empty,
       "zepctl: ZEPCTL_PASSWORD_FILE " + empty + " holds no password on its first line\n"},
      {"ZEPCTL_PASSWORD_FILE=" + card.file("missing"),
       "zepctl: cannot read ZEPCTL_PASSWORD_FILE " + card.file("missing") + ": No such file or directory\n"},
  };
  for (const auto &c : cases) {
    zeptest::RunOptions options;
    options.env = {c.env};
    Result r = card.zepctl(kRemote, options);
    EXPECT_EQ(r.err, c.error) << c.env;
    // Empty standard output shows that kNeedBoth was not printed on top of the source's own error.
    EXPECT_EQ(r.out, "") << c.env;
    EXPECT_EQ(r.status, 255) << c.env;
  }
  // With -p or -i on the command line the environment is not consulted.
  zeptest::RunOptions options;
  // An empty variable is an error when it is consulted, so getting the -p | -i message instead
  // proves it was left alone.
  options.env = {"ZEPCTL_PASSWORD="};
  Result r = card.zepctl({"-r", "127.0.0.1:9", "-u", "root", "-p", "x", "-i", "getsysinfo"}, options);
  EXPECT_EQ(r.out, "ERROR: only one of the two is allowed, -p | -i\n");
}

}  // namespace
