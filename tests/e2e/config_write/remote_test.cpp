// SPDX-License-Identifier: Apache-2.0
// config against cards served by zepd over loopback: by number through the
// remote objectIdSet on a Korva 3, by name with setoid over the newer
// transport on a Korva 4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/served_card.h"

namespace {

using zeptest::Result;

// Goes to the base class as the card's password and serves as the default login in zepctl below,
// so both uses must keep the same value.
constexpr const char *kRootPassword = "Cfgw-root-7secret";

// root logs in with this folder's password unless another is given, and
// zepctl accepts the daemon's certificate unverified.
class ServedCard : public zeptest::ServedCard {
 public:
  explicit ServedCard(const std::string &platform) : zeptest::ServedCard(platform, kRootPassword) {}

  // Hides the base's zepctl, which also takes the options; the call below must stay qualified,
  // since the plain name would find only this one.
  Result zepctl(const std::vector<std::string> &words, const std::string &password = kRootPassword) const {
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1"};
    return zeptest::ServedCard::zepctl(words, options, password);
  }
};

// gtest builds a new fixture for each test and platform, so a password or address changed in one
// test is not carried over in these members.
class RemoteConfig : public ::testing::TestWithParam<const char *> {
 protected:
  ServedCard served{GetParam()};
  zeptest::TempDir dir;
};

TEST_P(RemoteConfig, SingleSetAndFileRoundTrip) {
  Result r = served.zepctl({"config", "-g", "cfgLanNetworking", "-o", "cfgNicIpAddress", "10.0.0.7"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Object value successfully modified\n");
  EXPECT_NE(served.zepctl({"getconfig", "-g", "cfgLanNetworking"}).out.find("cfgNicIpAddress=10.0.0.7\n"),
            std::string::npos);

  // File a is the snapshot and b the state after restoring it. Both changes made in between must
  // be undone for the two files to match.
  const std::string a = dir.file("a.ini"), b = dir.file("b.ini");
  ASSERT_EQ(served.zepctl({"config", "-g", "cfgUserAdmin", "-i", "2", "-o", "cfgUserAdminUserName", "bobby"}).status,
            0);
  ASSERT_EQ(served.zepctl({"getconfig", "-f", a}).status, 0);
  ASSERT_EQ(served
                .zepctl({"config", "-g", "cfgUserAdmin", "-i", "2", "-o", "cfgUserAdminPageAlphaCustomMsg",
                         "it's \"changed\" \\o/"})
                .status,
            0);
  ASSERT_EQ(served.zepctl({"config", "-g", "cfgLanNetworking", "-o", "cfgNicIpAddress", "10.9.9.9"}).status, 0);
  Result restore = served.zepctl({"config", "-f", a});
  ASSERT_EQ(restore.status, 0) << restore.out;
  ASSERT_EQ(served.zepctl({"getconfig", "-f", b}).status, 0);
  EXPECT_EQ(zeptest::readFile(b), zeptest::readFile(a));
}

TEST_P(RemoteConfig, PasswordChangeTakesEffectForTheNextLogin) {
  const std::string fresh = "NewRoot9pw";
  // This call still logs in with the old password; index 1 is the account the later logins use.
  Result r = served.zepctl({"config", "-g", "cfgUserAdmin", "-i", "1", "-o", "cfgUserAdminPassword", fresh});
  ASSERT_EQ(r.status, 0) << r.out;
  // No password is passed, so the default, now outdated, is tried and must be refused.
  EXPECT_NE(served.zepctl({"getconfig", "-g", "cfgSerial"}).status, 0) << "the old password is gone";
  Result now = served.zepctl({"getconfig", "-g", "cfgSerial"}, fresh);
  EXPECT_EQ(now.status, 0) << now.out;
}

TEST_P(RemoteConfig, FileTestAndApplyWithSecretsRemoved) {
  const std::string path = dir.file("users.ini");
  zeptest::writeFile(path,
                     "[cfgUserAdmin]\n"
                     "cfgUserAdminUserName=erin\n"
                     "cfgUserAdminPassword=erinpw\n"
                     "cfgUserAdminPrivilege=0x1\n");
  // The check runs first, while the file still has its password line; the apply with -p rewrites
  // the file without it.
  Result test = served.zepctl({"config", "-f", path, "-c"});
  EXPECT_EQ(test.status, 0) << test.out;
  Result apply = served.zepctl({"config", "-f", path, "-p"});
  ASSERT_EQ(apply.status, 0) << apply.out;
  EXPECT_EQ(zeptest::readFile(path), "[cfgUserAdmin]\ncfgUserAdminUserName=erin\ncfgUserAdminPrivilege=0x1\n");
  // The file names no index, so the new user is looked up by name.
  Result user = served.zepctl({"getconfig", "-u", "erin"});
  EXPECT_NE(user.out.find("cfgUserAdminPrivilege=0x1\n"), std::string::npos) << user.out;
}

// The platform becomes the test's name suffix, such as /korva3 instead of /0; gtest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Platforms, RemoteConfig, ::testing::Values("korva3", "korva4"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
