// SPDX-License-Identifier: Apache-2.0
// A card met for the first time whose certificate cannot be pinned is not
// sent a password: the connection is refused before the login (the card's
// log shows none) unless ZEP_INSECURE=1 says the identity does not matter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "files_fixture.h"

namespace {

using filestest::runWithin;
using zeptest::Result;

class Pins : public ::testing::Test {
 protected:
  void SetUp() override {
    zeptest::setUser(card, "root", "Pin-pw-2", "0x1ff");
    // nobody must reach the card's programs and its own home.
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  }
  Result zepctl(const std::string &homeDir, bool asNobody, const std::vector<std::string> &extraEnv = {}) {
    std::vector<std::string> env = {"HOME=" + homeDir};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return runWithin("zepctl", {"-r", server.address(), "-u", "root", "-p", "Pin-pw-2", "getsysinfo"}, env, "",
                     asNobody);
  }
  int logins() const {
    const std::string log = server.log();
    int n = 0;
    for (std::size_t at = log.find(" login "); at != std::string::npos; at = log.find(" login ", at + 1)) ++n;
    return n;
  }
  zeptest::Card card{"korva4"};
  zeptest::Zepd server{card};
  zeptest::TempDir home;
};

TEST_F(Pins, AnUnpinnableFirstConnectionIsRefusedBeforeTheLogin) {
  // A home under a regular file (root), and one that nobody may not write.
  zeptest::writeFile(home.file("file"), "x");
  const std::string readOnly = home.file("readonly");
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  ASSERT_EQ(chown(readOnly.c_str(), zeptest::kNobody, zeptest::kNobody), 0);
  struct Case {
    const char *name;
    std::string home;
    bool asNobody;
  };
  const std::vector<Case> cases = {
      {"home under a file", home.file("file/home"), false},
      {"home not writable", readOnly, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = zepctl(c.home, c.asNobody);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("could not be pinned in " + c.home + "/.config/zep/known_hosts"), std::string::npos)
        << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("ZEP_INSECURE=1"), std::string::npos) << "says how to go on";
    EXPECT_EQ(r.out.find("Firmware Version"), std::string::npos) << r.out;
    EXPECT_EQ(logins(), 0) << server.log();
  }

  // Told that the identity does not matter, it goes on (and still pins nothing).
  Result insecure = zepctl(home.file("file/home"), false, {"ZEP_INSECURE=1"});
  EXPECT_EQ(insecure.status, 0) << insecure.out << insecure.err;
  EXPECT_NE(insecure.out.find("Firmware Version"), std::string::npos) << insecure.out;
  EXPECT_GT(logins(), 0) << server.log();

  // A home it can write pins the card and goes on.
  Result pinned = zepctl(home.file("writable"), false);
  EXPECT_EQ(pinned.status, 0) << pinned.out << pinned.err;
  EXPECT_NE(pinned.err.find("is now pinned"), std::string::npos) << pinned.err;
}

}  // namespace
