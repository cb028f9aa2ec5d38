// SPDX-License-Identifier: Apache-2.0
// A client that never logs in properly still puts its user name into the
// card's ZEP log; what getzeplog lists of it holds no control byte, NUL
// included, and stays one line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "remote_fixture.h"

namespace {

using zeptest::Card;

TEST(LoginLogText, AUserNameWithControlBytesIsLoggedEscaped) {
  Card card("korva3");
  zeptest::Zepd zepd(card);
  const std::string user = std::string("ev\0il", 5) + "\x1b[2J\r\nroot logged in\x7f";
  {
    zeptest::RawClient client(zepd.port());
    EXPECT_NE(client.login(user, "wrong"), 0);
  }
  // The refusal is recorded soon after the reply; wait for it, with a deadline.
  std::string listed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    listed = card.zepctl({"getzeplog", "-A"}).out;
    if (listed.find("loginfail") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(listed.find("loginfail"), std::string::npos) << listed;
  EXPECT_NE(listed.find("ev\\x00il\\x1b[2J\\x0d\\x0aroot logged in\\x7f"), std::string::npos) << listed;
  // Every line is one whole record; none holds a control byte.
  const std::string total = card.zepctl({"getzeplog", "-i"}).out;
  int lines = 0;
  size_t at = 0;
  for (size_t eol; (eol = listed.find("\r\n", at)) != std::string::npos; at = eol + 2, ++lines) {
    const std::string line = listed.substr(at, eol - at);
    EXPECT_EQ(line.rfind("0x", 0), 0u) << line;
    for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7f) << line;
  }
  EXPECT_EQ(at, listed.size());
  EXPECT_EQ(lines, std::stoi(total.substr(total.rfind(' ') + 1))) << total;
  EXPECT_EQ(zepd.stop(), 0);
}

}  // namespace
