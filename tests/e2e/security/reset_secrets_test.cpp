// SPDX-License-Identifier: Apache-2.0
// A login with the server control privilege resets the card's configuration
// to its defaults. The users it wipes must be gone with their passwords: an
// entry that the administrator names afresh, or gives its privilege back,
// must not answer to the password it had before the reset.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/remote/remote_fixture.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;

constexpr const char *kRootPassword = "Reset-root-5secret";
constexpr const char *kOperatorPassword = "Reset-operator-8secret";
constexpr int kEntries = 16;

// A local change of the card, tried again while the card is still resetting.
Result changeWithin(const Card &card, const std::vector<std::string> &words, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Result r = card.zepctl(words);
    if (r.status == 0 || std::chrono::steady_clock::now() > deadline) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(ConfigurationReset, WipedUsersTakeTheirPasswordsWithThem) {
  Card card("korva4");
  zeptest::setUser(card, "root", kRootPassword, "0x1ff");
  zeptest::setUser(card, "operator", kOperatorPassword, "0x011");
  // The card is back from its reset at once.
  ASSERT_EQ(card.zepd({"image", "pace", "--state", card.stateDir(), "--reset-seconds", "0"}).status, 0);
  // Every refused login below is checked, none refused unchecked by a lockout.
  Zepd server(card, {"--lockout-failures", "1000"});
  zeptest::RunOptions remote;
  remote.env = {"ZEP_INSECURE=1"};
  Result reset =
      card.zepctl({"-r", server.address(), "-u", "operator", "-p", kOperatorPassword, "zepresetcfg"}, remote);
  ASSERT_EQ(reset.status, 0) << reset.out;

  // The administrator names every entry anew with the login privilege, root's
  // included.
  for (int index = 1; index <= kEntries; ++index) {
    const std::string i = std::to_string(index);
    if (index > 1) {
      Result named =
          changeWithin(card, {"config", "-g", "cfgUserAdmin", "-i", i, "-o", "cfgUserAdminUserName", "user" + i},
                       std::chrono::seconds(30));
      ASSERT_EQ(named.status, 0) << named.out;
    }
    Result given = changeWithin(card, {"config", "-g", "cfgUserAdmin", "-i", i, "-o", "cfgUserAdminPrivilege", "0x1ff"},
                                std::chrono::seconds(30));
    ASSERT_EQ(given.status, 0) << given.out;
  }
  for (int index = 1; index <= kEntries; ++index) {
    const std::string name = index == 1 ? "root" : "user" + std::to_string(index);
    for (const char *password : {kRootPassword, kOperatorPassword}) {
      RawClient client(server.port());
      EXPECT_NE(client.login(name, password), 0) << name << " answers to a password from before the reset";
    }
  }
}

}  // namespace
