// SPDX-License-Identifier: Apache-2.0
// A served card with root on it, and the little a login attack needs: a
// login from any 127.x.y.z address and the size of the card's ZEP log.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/remote/remote_fixture.h"

namespace zeptest {

inline constexpr const char* kRoot = "Login-root-7secret";

// No wait for delayed acknowledgements: a login is one small write.
inline void noDelay(const RawClient& client) {
  int one = 1;
  setsockopt(client.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

class ServedLogins : public ::testing::Test {
 protected:
  ServedLogins() { setUser(card_, "root", kRoot, "0x1ff"); }
  void SetUp() override { server_ = std::make_unique<Zepd>(card_, serveOptions()); }
  virtual std::vector<std::string> serveOptions() { return {}; }

  // The login reply's status, -1 when there was none (connection refused
  // or closed).
  int loginFrom(const std::string& source, const std::string& user, const std::string& password) {
    try {
      RawClient client(server_->port(), true, source);
      noDelay(client);
      return client.login(user, password);
    } catch (const std::exception&) {
      return -1;
    }
  }

  long zepLogRows() const {
    const std::string text = card_.zepd({"log", "dump", "--state", card_.stateDir(), "zeplog"}).out;
    long lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(server_->log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  Card card_{"korva3"};
  std::unique_ptr<Zepd> server_;
};

}  // namespace zeptest
