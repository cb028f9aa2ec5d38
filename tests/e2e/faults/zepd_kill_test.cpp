// SPDX-License-Identifier: Apache-2.0
// zepd killed with SIGKILL while it writes for a remote client: the card's
// state opens afterwards, zepd serves again at once, and the change the
// client asked for is wholly there or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "support/process.h"

namespace {

using faulttest::Child;
using zeptest::Card;
using zeptest::Result;

constexpr const char *kPassword = "Kill-test-5secret";

void addRoot(const Card &card) {
  const std::string file = card.file("root-password");
  zeptest::writeFile(file, std::string(kPassword) + "\n");
  chmod(file.c_str(), 0600);
  Result user = card.zepd(
      {"user", "--state", card.stateDir(), "--name", "root", "--privilege", "0x1ff", "--password-file", file});
  std::remove(file.c_str());
  if (user.status != 0) throw std::runtime_error("zepd user: " + user.out + user.err);
}

// One zepd serve on a loopback port the kernel picks.
class Server {
 public:
  explicit Server(const Card &card) : portFile_(card.file("port")) {
    std::remove(portFile_.c_str());
    child_ =
        std::make_unique<Child>(std::vector<std::string>{zeptest::binPath("zepd"), "serve", "--state", card.stateDir(),
                                                         "--listen", "127.0.0.1:0", "--port-file", portFile_},
                                std::vector<std::string>{}, card.file("zepd.log"));
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      const std::string text = zeptest::readFile(portFile_);
      if (!text.empty() && text.back() == '\n') port_ = std::atoi(text.c_str());
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port_ == 0) throw std::runtime_error("zepd serve did not start: " + zeptest::readFile(card.file("zepd.log")));
  }
  int port() const { return port_; }
  bool killAt(std::chrono::steady_clock::time_point when) { return child_->killAt(when); }

 private:
  std::string portFile_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
};

std::vector<std::string> remoteArgv(int port, const std::vector<std::string> &words) {
  std::vector<std::string> argv = {
      zeptest::binPath("zepctl"), "-r", "127.0.0.1:" + std::to_string(port), "-u", "root", "-p", kPassword};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

Result remote(const Card &card, int port, const std::vector<std::string> &words) {
  std::vector<std::string> argv = remoteArgv(port, words);
  argv.erase(argv.begin());
  zeptest::RunOptions options;
  options.env = {"ZEP_INSECURE=1"};
  return card.zepctl(argv, options);
}

std::size_t lineCount(const std::string &text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(KillZepd, MidLogClearTheStateOpensAndZepdServesAgain) {
  Card card("korva3");
  addRoot(card);
  auto dump = [&] { return card.zepd({"log", "dump", "--state", card.stateDir(), "zeplog"}); };
  auto fill = [&] { ASSERT_EQ(card.zepd({"log", "fill", "--state", card.stateDir(), "--zeplog", "1000"}).status, 0); };
  std::chrono::microseconds whole{};
  {
    Server server(card);
    whole = faulttest::timed([&] { remote(card, server.port(), {"clrzeplog"}); }, fill);
  }
  std::mt19937 random(21);
  int killedWhileServing = 0, cleared = 0, untouched = 0;
  for (int i = 0, n = faulttest::loops(10); i < n; ++i) {
    SCOPED_TRACE("iteration " + std::to_string(i));
    // From a short log each time: the log is a ring, and one that had
    // filled up over untouched iterations would drop its oldest line for the
    // client's login and no longer start as it did.
    ASSERT_EQ(card.zepctl({"clrzeplog"}).status, 0);
    fill();
    Server server(card);
    const std::string before = dump().out;
    const auto start = std::chrono::steady_clock::now();
    Child client(remoteArgv(server.port(), {"clrzeplog"}), {"ZEP_INSECURE=1"});
    killedWhileServing += server.killAt(start + faulttest::killMoment(random, whole));
    client.wait();
    ASSERT_EQ(card.zepd({"show", "--state", card.stateDir()}).status, 0);
    const std::string after = dump().out;
    // Untouched: the log as it was, perhaps with the client's login added.
    if (after.compare(0, before.size(), before) == 0 && lineCount(after) - lineCount(before) <= 1 &&
        (after == before || after.find("|login|", before.size()) != std::string::npos)) {
      ++untouched;
    } else {
      // Cleared: one line saying so, and perhaps the login the clear came in
      // by, recorded before it.
      ASSERT_LE(lineCount(after), 2u) << after.substr(0, 400);
      EXPECT_NE(after.find("logclear"), std::string::npos) << after.substr(0, 400);
      ++cleared;
    }
    // A new zepd serves the card at once.
    Server again(card);
    Result listed = remote(card, again.port(), {"getzeplog", "-i"});
    EXPECT_EQ(listed.status, 0) << listed.out;
  }
  std::printf("[ tally    ] killed-while-serving=%d cleared=%d untouched=%d\n", killedWhileServing, cleared, untouched);
}

}  // namespace
