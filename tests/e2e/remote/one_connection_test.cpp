// SPDX-License-Identifier: Apache-2.0
// One invocation against a remote card is one TLS connection and one login,
// on every platform and with every password source: the set-up asks the
// card's transport kind and reopens the transport with kind 4, and that
// reopen goes on over the same connection.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

#include "remote_fixture.h"
#include "support/terminal.h"
#include "zep/libzep.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::Zepd;

constexpr const char* kPassword = "Rt7-root-secret";
constexpr const char* kInsecure = "WARNING: ZEP_INSECURE=1: the identity of ";

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

enum class Source { option, variable, file, terminal };

struct Outcome {
  int status = -1;
  std::string said;  // standard output and error (one stream on a terminal)
};

// getsysinfo as root, the password given the way `source` says.
Outcome invoke(const Card& card, const Zepd& server, Source source) {
  std::vector<std::string> env = {"ZEP_STATS=1", "ZEP_INSECURE=1"};
  std::vector<std::string> args = {"-r", server.address()};
  switch (source) {
    case Source::option: args.insert(args.end(), {"-u", "root", "-p", kPassword}); break;
    case Source::variable:
      args.insert(args.end(), {"-u", "root"});
      env.push_back(std::string("ZEPCTL_PASSWORD=") + kPassword);
      break;
    case Source::file: {
      const std::string file = card.file("root-password");
      zeptest::writeFile(file, std::string(kPassword) + "\n");
      chmod(file.c_str(), 0600);
      args.insert(args.end(), {"-u", "root"});
      env.push_back("ZEPCTL_PASSWORD_FILE=" + file);
      break;
    }
    case Source::terminal: {
      std::vector<std::string> argv = {zeptest::binPath("zepctl"), "-r", server.address(), "-i", "getsysinfo"};
      std::vector<std::string> all = card.env();
      all.insert(all.end(), env.begin(), env.end());
      zeptest::Terminal term(argv, all);
      EXPECT_TRUE(term.waitFor("username: ")) << term.screen();
      term.type("root\n");
      EXPECT_TRUE(term.waitForEchoOff()) << term.screen();
      term.type(std::string(kPassword) + "\n");
      const int status = term.wait();
      return {status, term.screen()};
    }
  }
  args.push_back("getsysinfo");
  zeptest::RunOptions options;
  options.env = env;
  Result r = card.zepctl(args, options);
  return {r.status, r.out + r.err};
}

TEST(OneConnection, EveryPlatformAndPasswordSourceConnectsAndLogsInOnce) {
  const struct {
    Source source;
    const char* name;
  } sources[] = {
      {Source::option, "-p"},
      {Source::variable, "ZEPCTL_PASSWORD"},
      {Source::file, "ZEPCTL_PASSWORD_FILE"},
      {Source::terminal, "-i"},
  };
  static const std::regex stats("zep stats: exchanges=\\d+ commands=1 reads=1 writes=0 files=0 handshakes=1 logins=1");
  for (const char* platform : {"korva3", "korva4"}) {
    Card card(platform);
    zeptest::setUser(card, "root", kPassword, "0x1ff");
    Zepd server(card);
    for (const auto& s : sources) {
      SCOPED_TRACE(std::string(platform) + ", " + s.name);
      const std::string before = card.zepd({"log", "dump", "zeplog"}).out;
      Outcome run = invoke(card, server, s.source);
      EXPECT_EQ(run.status, 0) << run.said;
      EXPECT_EQ(count(run.said, "zep stats:"), 1) << run.said;
      EXPECT_TRUE(std::regex_search(run.said, stats)) << run.said;
      EXPECT_EQ(count(run.said, kInsecure), 1) << run.said;
      const std::string after = card.zepd({"log", "dump", "zeplog"}).out;
      EXPECT_EQ(
          count(after, "remote login of root from 127.0.0.1") - count(before, "remote login of root from 127.0.0.1"), 1)
          << after;
      EXPECT_EQ(count(server.log(), "connected"), count(server.log(), "login root ok")) << server.log();
    }
  }
}

// The library's side of the reopen: the connection and its login are taken
// over only by the same card, user and password with the kind the card
// offered; any other reopen connects and logs in afresh, so it never runs
// as the earlier login.
class Reopen : public ::testing::Test {
 protected:
  Reopen() : card_("korva4") {
    zeptest::setUser(card_, "root", kPassword, "0x1ff");
    zeptest::setUser(card_, "operator", "Op4-user-secret", "0x001");
  }
  void SetUp() override {
    server_ = std::make_unique<Zepd>(card_);
    setenv("ZEP_INSECURE", "1", 1);
    if (const char* home = std::getenv("HOME"); home != nullptr) home_ = home;
    setenv("HOME", card_.stateDir().c_str(), 1);
    void* library = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzep4.so.6").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<LibzepInterface* (*)(int)>(dlsym(library, "libzepGetInterface"));
    ASSERT_NE(get, nullptr);
    lib_ = get(LIBZEP_INTERFACE_MAGIC);
  }
  void TearDown() override {
    if (lib_ != nullptr) lib_->tpClose();
    unsetenv("ZEP_INSECURE");
    setenv("HOME", home_.c_str(), 1);
  }
  TransportParams params(int kind, const char* user, const char* password) const {
    TransportParams p;
    std::memset(&p, 0, sizeof p);
    p.controllerType = 3;
    p.transportKind = kind;
    p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1");
    std::snprintf(p.userName, sizeof p.userName, "%s", user);
    std::snprintf(p.password, sizeof p.password, "%s", password);
    p.port = server_->port();
    return p;
  }
  // The invocation's set-up up to the reopen: kind 3, the question, tpClose.
  void askAndClose() {
    TransportParams first = params(ZEP_TRANSPORT_REMOTE, "root", kPassword);
    ASSERT_EQ(lib_->tpConfigure(&first), 0);
    ASSERT_EQ(lib_->tpOpen(), 0);
    int kind = 0;
    ASSERT_EQ(lib_->getTransportType(first.address, &kind), 0);
    ASSERT_EQ(kind, 4);
    lib_->tpClose();
  }
  int connections() const { return count(server_->log(), " connected\n"); }

  Card card_;
  std::unique_ptr<Zepd> server_;
  LibzepInterface* lib_ = nullptr;
  std::string home_;
};

TEST_F(Reopen, OnlyTheSameCardUserAndOfferedKindTakeTheConnectionOver) {
  const struct {
    const char* name;
    int kind;
    const char* user;
    const char* password;
    int connections;  // in all, once the reopened transport made a request
    int writeStatus;  // of a configuration write: root may, operator may not
    int writeFirmware;
  } cases[] = {
      {"the reopen of the set-up", ZEP_TRANSPORT_REMOTE_NEW, "root", kPassword, 1, 0, 0},
      {"another user", ZEP_TRANSPORT_REMOTE_NEW, "operator", "Op4-user-secret", 2, 0, 13},
      {"another password", ZEP_TRANSPORT_REMOTE_NEW, "root", "not-the-password", 2, ZEP_ST_AUTH, -1},
      {"not the offered kind", ZEP_TRANSPORT_REMOTE, "root", kPassword, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = connections();
    askAndClose();
    TransportParams again = params(c.kind, c.user, c.password);
    ASSERT_EQ(lib_->tpConfigure(&again), 0);
    ASSERT_EQ(lib_->tpOpen(), 0);
    int firmware = -1;
    EXPECT_EQ(lib_->objectIdSet(3, 13, 4, 0, "0", &firmware), c.writeStatus);
    EXPECT_EQ(firmware, c.writeFirmware);
    lib_->tpClose();
    EXPECT_EQ(connections() - before, c.connections) << server_->log();
  }
  // A kept connection that no reopen takes is ended by the next local use.
  const int before = connections();
  askAndClose();
  EXPECT_EQ(connections() - before, 1);
  lib_->tpOpen();  // local: the kept connection says goodbye
  for (int i = 0; i < 100 && count(server_->log(), "closed (user root)") < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(count(server_->log(), "closed (user root)"), 6) << server_->log();
}

}  // namespace
