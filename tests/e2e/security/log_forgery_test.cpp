// SPDX-License-Identifier: Apache-2.0
// Client texts with control characters cannot forge lines in zepd's log:
// each request leaves exactly one line, and no raw control byte gets in.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/security/login_fixture.h"

namespace {

using zeptest::kRoot;
using zeptest::RawClient;
namespace proto = zep::proto;

// Texts a client chooses, each meant to end the line and write another.
const std::vector<std::string> kHostile = {
    "x\n2026-01-01T00:00:00Z zepd: 127.0.0.1:1 login root ok, session 1, privilege 0x1ff",
    "x\r2026-01-01T00:00:00Z zepd: 127.0.0.1:1 login root ok",
    "x\x1b[2K\x1b[1Groot ok\x1b]0;title\x07",
    "caf\xc3\xa9\x85\xff\xfe root ok",
    std::string("nul\0root ok", 11),
};

bool rawControlByte(const std::string& log) {
  for (const char c : log) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte >= 0x7f) return true;
  }
  return false;
}

class LogForgery : public zeptest::ServedLogins {};

TEST_F(LogForgery, HostileTextsLeaveOneEscapedLineEach) {
  RawClient admin(server_->port(), true, "127.0.0.1");
  ASSERT_EQ(admin.login("root", kRoot), 0);
  // Lines that contain `part`.
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (const std::string& line : logLines()) n += line.find(part) != std::string::npos;
    return n;
  };
  const size_t okLines = count("login root ok");
  int source = 1;
  for (const std::string& text : kHostile) {
    SCOPED_TRACE(testing::PrintToString(text));
    // A login under that user name, from an address of its own.
    {
      const std::string from = "127.0.10." + std::to_string(source++);
      RawClient client(server_->port(), true, from);
      // The connection's own line first.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (count(from + ":") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const size_t before = count(from + ":");
      EXPECT_EQ(client.login(text, "wrong"), 519);
      EXPECT_EQ(count(from + ":"), before + 1);
    }
    // A command whose first word is that text, from the one connection of
    // 127.0.0.1.
    const size_t before = count("127.0.0.1:");
    ASSERT_TRUE(admin.send(proto::kCommand, proto::encode(proto::CommandRequest{3, 4096, text + " getsysinfo"})));
    ASSERT_TRUE(admin.receive());
    EXPECT_EQ(count("127.0.0.1:"), before + 1);
  }
  const std::string log = server_->log();
  EXPECT_FALSE(rawControlByte(log));
  // Every line is one of zepd's, and the only "root ok" is the real login.
  for (const std::string& line : logLines()) {
    EXPECT_EQ(line.find(" zepd: "), 20u) << line;
  }
  EXPECT_EQ(count("login root ok"), okLines);
  EXPECT_NE(log.find("login x\\x0a2026-01-01T00:00:00Z zepd: 127...(82 bytes) refused: wrong password"),
            std::string::npos)
      << log;
}

}  // namespace
