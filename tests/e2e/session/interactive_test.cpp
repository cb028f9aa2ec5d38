// Credentials typed at a terminal: the name is echoed, the password is not.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/terminal.h"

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

}  // namespace
