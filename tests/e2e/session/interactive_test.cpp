// SPDX-License-Identifier: Apache-2.0
// Credentials typed at a terminal: the name is echoed, the password is not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"
#include "support/terminal.h"
#include "support/zepd_server.h"

namespace {

TEST(InteractiveCredentials, PasswordIsReadWithEchoOff) {
  zeptest::TempDir home;
  std::vector<std::string> env = {"HOME=" + home.path(), "ZEP_LOCAL_STATE=" + home.file("card"),
                                  std::string("LD_PRELOAD=") + ZEP_TEST_SHIM};
  // Port 9 on loopback has no listener: the login fails after the prompts.
  zeptest::Terminal term({zeptest::binPath("zepctl"), "-r", "127.0.0.1:9", "-i", "getsysinfo"}, env);
  ASSERT_TRUE(term.waitFor("username: ")) << term.screen();
  term.type("root\n");
  ASSERT_TRUE(term.waitFor("password: ")) << term.screen();
  ASSERT_TRUE(term.waitForEchoOff()) << term.screen();
  term.type("Zq7secretWord\n");
  int status = term.wait();
  EXPECT_NE(status, 0);
  const std::string& screen = term.screen();
  EXPECT_NE(screen.find("username: root"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Zq7secretWord"), std::string::npos) << screen;
  // The line end after the password is printed by the tool itself.
  EXPECT_NE(screen.find("password: \r\n"), std::string::npos) << screen;
}

constexpr const char* kPassword = "Nm3-typed-secret";

// The name as typed reaches the card whole: only the line end is taken off.
// The served card's log shows which name tried to log in.
TEST(InteractiveCredentials, TheTypedNameKeepsEveryCharacter) {
  const std::string longest(255, 'n');  // more than a card's login name may have
  struct Case {
    const char* what;
    std::string keys;    // typed at "username: "
    std::string name;    // the name that tries to log in
    bool typesPassword;  // the password can still be typed
    bool ok;
  };
  const Case cases[] = {
      // The terminal turns Return into a line feed.
      {"Return", "root\r", "root", true, true},
      {"line feed", "root\n", "root", true, true},
      // ^V passes a carriage return through as it is: a CR LF line end.
      {"CR LF", "root\x16\r\n", "root", true, true},
      // ^D after the name hands it over without a line end; the second one
      // ends the input, so the password is read as empty.
      {"end of input", "root\x04\x04", "root", false, false},
      {"the longest name, then Return", longest + "\r", longest, true, false},
      {"Return alone", "\r", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zeptest::Card card("korva4");
    const std::string file = card.file("password");
    zeptest::writeFile(file, std::string(kPassword) + "\n");
    chmod(file.c_str(), 0600);
    zeptest::Result user = card.zepd(
        {"user", "--state", card.stateDir(), "--name", "root", "--privilege", "0x1ff", "--password-file", file});
    unlink(file.c_str());
    ASSERT_EQ(user.status, 0) << user.out << user.err;
    zeptest::ZepdServer server(card.stateDir(), card.file("zepd.log"));
    std::vector<std::string> env = card.env();
    env.push_back(std::string("LD_PRELOAD=") + ZEP_TEST_SHIM);
    zeptest::Terminal term({zeptest::binPath("zepctl"), "-r", server.address(), "-i", "getsysinfo"}, env);
    ASSERT_TRUE(term.waitFor("username: ")) << term.screen();
    term.type(c.keys);
    ASSERT_TRUE(term.waitFor("password: ")) << term.screen();
    if (c.typesPassword) {
      ASSERT_TRUE(term.waitForEchoOff()) << term.screen();
      term.type(std::string(kPassword) + "\r");
    }
    const int status = term.wait();
    const std::string log = server.log();
    EXPECT_EQ(status == 0, c.ok) << term.screen();
    // zepd's log shows a long name by its first 32 bytes and its length.
    const std::string logged =
        c.name.size() > 32 ? c.name.substr(0, 32) + "...(" + std::to_string(c.name.size()) + " bytes)" : c.name;
    EXPECT_NE(log.find("login " + logged + (c.ok ? " ok" : " refused")), std::string::npos) << log;
  }
}

}  // namespace
