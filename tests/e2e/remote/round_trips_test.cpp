// SPDX-License-Identifier: Apache-2.0
// What an invocation waits for at a distance. With the protocol's second
// revision (agreed in the TLS handshake) a one-request invocation waits for
// the login and the request only: the card's first frame says its transport
// kind, the login reply carries the identity values the platform detection
// reads, and the goodbye is not waited for. A copy is used only while the
// card vouches for it, zepd keeps its session limits, and either side still
// speaks the first revision with a peer that knows no other.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/card.h"
#include "emulator/sql.h"
#include "fake_servers.h"
#include "proto/identity.h"
#include "remote_fixture.h"
#include "zep/libzep.h"

namespace {

using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;
namespace proto = zep::proto;
namespace emu = zep::emu;

constexpr const char* kPassword = "Rt7-root-secret";
constexpr char kBeingReset[] = "The ZEP is currently being reset.  Please retry again later.\n";

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct Stats {
  long reads = -1, handshakes = -1, logins = -1, roundTrips = -1, cached = -1;
};

Stats statsOf(const std::string& err) {
  static const std::regex line(
      "reads=(\\d+) writes=\\d+ files=\\d+ handshakes=(\\d+) logins=(\\d+) round_trips=(\\d+) cached=(\\d+)");
  std::smatch m;
  Stats s;
  if (std::regex_search(err, m, line)) {
    s = {std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4]), std::stol(m[5])};
  }
  return s;
}

Result remote(const Card& card, const std::string& address, std::vector<std::string> words) {
  zeptest::RunOptions options;
  options.env = {"ZEP_STATS=1", "ZEP_INSECURE=1"};
  std::vector<std::string> args = {"-r", address, "-u", "root", "-p", kPassword};
  args.insert(args.end(), words.begin(), words.end());
  return card.zepctl(args, options);
}

TEST(RoundTrips, AOneRequestInvocationWaitsForTheLoginAndTheRequestOnly) {
  const struct {
    const char* platform;
    std::vector<std::string> words;
  } cases[] = {
      {"korva3", {"getsysinfo"}}, {"korva3", {"getniccfg"}},
      {"korva3", {"getsvctag"}},  {"korva4", {"getsysinfo"}},  // the set-up reopens with kind 4 on the same connection
      {"korva4", {"getniccfg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.words[0]);
    Card card(c.platform);
    zeptest::setUser(card, "root", kPassword, "0x1ff");
    Zepd server(card);
    Result far = remote(card, server.address(), c.words);
    ASSERT_EQ(far.status, 0) << far.out << far.err;
    const Stats s = statsOf(far.err);
    EXPECT_EQ(s.handshakes, 1) << far.err;
    EXPECT_EQ(s.logins, 1) << far.err;
    EXPECT_EQ(s.roundTrips, 2) << far.err;
    EXPECT_GE(s.reads, 1) << far.err;
    EXPECT_EQ(s.cached, s.reads) << "every read of the detection from the login's copy: " << far.err;
    // What the card was asked: the login and the command, nothing else.
    const std::string log = server.log();
    EXPECT_EQ(count(log, "request transport-kind"), 0) << log;
    EXPECT_EQ(count(log, "request object-get"), 0) << log;
    EXPECT_EQ(count(log, "request command " + c.words[0]), 1) << log;
    // The copy is the card's own answer: the same output as at the card.
    Result near = card.zepctl(c.words);
    EXPECT_EQ(far.out, near.out);
  }
}

// A rule of the fault table or a pending reset may answer a read otherwise
// than the card's objects say, or change the card: the login then carries
// no copy, and the invocation reads (and sees) what the card answers.
TEST(RoundTrips, NoCopyWhileTheCardCannotVouchForIt) {
  const struct {
    const char* name;
    std::vector<std::string> prepare;  // zepd words, or zepctl words after "zepctl"
    std::string out;                   // the remote getsysinfo's, when not that of the card
  } cases[] = {
      {"a reset pending", {"zepctl", "zepreset"}, kBeingReset},
      {"an object fault on the type", {"fault", "add", "object-status", "531", "--object", "1.2", "--count", "1"}, ""},
      {"a firmware status on the name", {"fault", "add", "object-fw-status", "7", "--object", "1", "--count", "1"}, ""},
      {"a rule elsewhere", {"fault", "add", "command", "getled", "--code", "9"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Card card("korva3");
    zeptest::setUser(card, "root", kPassword, "0x1ff");
    // The expected output: the same preparation on a card of its own, read locally.
    std::string expected = c.out;
    if (expected.empty()) {
      Card twin("korva3");
      ASSERT_EQ(twin.zepd(c.prepare).status, 0);
      expected = twin.zepctl({"getsysinfo"}).out;
    }
    Zepd server(card);
    if (c.prepare[0] == "zepctl") {
      ASSERT_EQ(remote(card, server.address(), {c.prepare.begin() + 1, c.prepare.end()}).status, 0);
    } else {
      ASSERT_EQ(card.zepd(c.prepare).status, 0);
    }
    Result r = remote(card, server.address(), {"getsysinfo"});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(statsOf(r.err).cached, 0) << r.err;
    EXPECT_GE(count(server.log(), "request object-get 1.2[0]"), 1) << server.log();
  }
}

// Through the library itself: the copy answers only until a request that
// might change the card (any command, write or file); reads of other
// objects always go to the card.
TEST(RoundTrips, TheCopyEndsAtTheFirstRequestThatIsNotARead) {
  Card card("korva3");
  zeptest::setUser(card, "root", kPassword, "0x1ff");
  Zepd server(card);
  setenv("ZEP_INSECURE", "1", 1);
  void* library = dlopen((std::string(ZEP_TEST_LIB_DIR) + "/libzep4.so.6").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<LibzepInterface* (*)(int)>(dlsym(library, "libzepGetInterface"));
  ASSERT_NE(get, nullptr);
  LibzepInterface* lib = get(LIBZEP_INTERFACE_MAGIC);
  TransportParams p;
  std::memset(&p, 0, sizeof p);
  p.controllerType = 3;
  p.transportKind = ZEP_TRANSPORT_REMOTE;
  p.credentialKind = ZEP_CREDENTIAL_PASSWORD;
  std::snprintf(p.address, sizeof p.address, "127.0.0.1");
  std::snprintf(p.userName, sizeof p.userName, "root");
  std::snprintf(p.password, sizeof p.password, "%s", kPassword);
  p.port = server.port();
  ASSERT_EQ(lib->tpConfigure(&p), 0);
  ASSERT_EQ(lib->tpOpen(), 0);
  int kind = 0;
  ASSERT_EQ(lib->getTransportType(p.address, &kind), 0);
  EXPECT_EQ(kind, 3);
  auto read = [&](int group, int object) {
    char value[128] = "";
    int fw = -1;
    const int status = lib->objectIdGet(3, group, object, 0, value, sizeof value, &fw);
    return std::to_string(status) + "/" + std::to_string(fw) + "/" + value;
  };
  const std::string name = read(1, 6);
  EXPECT_EQ(read(1, 6), name);
  EXPECT_EQ(count(server.log(), "object-get 1.6[0]"), 0) << server.log();
  read(13, 3);  // not an identity value
  EXPECT_EQ(count(server.log(), "object-get 13.3[0]"), 1) << server.log();
  char reply[4096];
  int fw = 0;
  ASSERT_EQ(lib->sendRecCmd(3, "getsysinfo", reply, sizeof reply, &fw), 0);
  EXPECT_EQ(read(1, 6), name);
  EXPECT_EQ(count(server.log(), "object-get 1.6[0]"), 1) << server.log();
  lib->tpClose();
  unsetenv("ZEP_INSECURE");
}

// The second revision at the frame level: the card's hello comes first,
// unasked; the login reply's identity values are what the card answers to
// reads of them. The first revision is as it was: nothing comes unasked.
TEST(RoundTrips, EachRevisionAsAClientThatSpeaksItSeesIt) {
  for (const char* platform : {"korva3", "korva4"}) {
    SCOPED_TRACE(platform);
    Card card(platform);
    zeptest::setUser(card, "root", kPassword, "0x1ff");
    Zepd server(card);
    const int offered = std::string(platform) == "korva4" ? 4 : 3;

    RawClient first(server.port());
    ASSERT_TRUE(first.send(proto::kTransportKind));
    auto kind = first.receive();
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->kind, proto::kTransportKind | proto::kReplyBit);
    EXPECT_EQ(first.login("root", kPassword), 0);

    RawClient second(server.port(), true, "", true);
    ASSERT_TRUE(second.send(proto::kLogin, proto::encode(proto::LoginRequest{3, "root", kPassword})));
    auto hello = second.receive();
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->kind, proto::kHello);
    auto helloMessage = proto::decode<proto::Hello>(hello->payload);
    ASSERT_TRUE(helloMessage);
    EXPECT_EQ(helloMessage->transportKind, offered);
    auto login = second.receive();
    ASSERT_TRUE(login);
    auto reply = proto::decode<proto::LoginReplyV2>(login->payload);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    ASSERT_EQ(reply->identity.size(), proto::kIdentityObjects.size());
    for (const proto::IdentityValue& v : reply->identity) {
      SCOPED_TRACE(std::to_string(v.group) + "." + std::to_string(v.object));
      ASSERT_TRUE(
          second.send(proto::kObjectGet, proto::encode(proto::ObjectGetRequest{3, v.group, v.object, v.index, 4096})));
      auto frame = second.receive();
      ASSERT_TRUE(frame);
      auto read = proto::decode<proto::ObjectGetReply>(frame->payload);
      ASSERT_TRUE(read);
      EXPECT_EQ(v.status, read->status);
      EXPECT_EQ(v.fwStatus, read->fwStatus);
      EXPECT_EQ(v.value, read->value);
    }
  }
}

// zepctl against a card that speaks only the first revision: the set-up
// asks the kind, the detection reads, the goodbye waits for the close.
TEST(RoundTrips, ACardOfTheFirstRevisionIsServedAsBefore) {
  Card card("korva3");
  zeptest::VanishingCard server(card, zeptest::GoAway::afterGoodbye);
  Result r = remote(card, server.address(), {"getsysinfo"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(zeptest::kFakeReply), std::string::npos) << r.out;
  const Stats s = statsOf(r.err);
  EXPECT_EQ(s.cached, 0) << r.err;
  EXPECT_EQ(s.roundTrips, 5) << "kind, login, the type read, the command, the goodbye: " << r.err;
}

// The goodbye is not waited for, so a client's next login may reach zepd
// before the thread of its last session has ended that session. A login at
// the limit first waits for the sessions whose client has left; a session
// whose client is still there keeps its place.
TEST(Sessions, ALoginAtTheLimitFirstSettlesTheSessionsWhoseClientsLeft) {
  const struct {
    const char* name;
    bool goodbye;
    bool leaves;
    int status;
  } cases[] = {
      {"left after a goodbye", true, true, 0},
      {"left without one", false, true, 0},
      {"still there", false, false, ZEP_ST_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Card card("korva3");
    zeptest::setUser(card, "root", kPassword, "0x1ff");
    ASSERT_EQ(card.zepctl({"config", "-g", "cfgSessionManagement", "-o", "cfgSsnMgtMaxSessions", "1"}).status, 0);
    Zepd server(card);
    RawClient next(server.port());  // its handshake done, its login to come
    auto last = std::make_unique<RawClient>(server.port());
    ASSERT_EQ(last->login("root", kPassword), 0);
    {
      // The card's write lock, held here, keeps the last session's thread
      // in its request when its client goes.
      emu::Database db(card.stateDir() + "/" + std::string(emu::Card::kDatabaseName));
      auto lock = std::make_unique<emu::Transaction>(db);
      ASSERT_TRUE(last->send(proto::kObjectSet, proto::encode(proto::ObjectSetRequest{3, 13, 4, 0, "0"})));
      if (c.goodbye) {
        ASSERT_TRUE(last->send(proto::kBye));
      }
      if (c.leaves) last.reset();
      ASSERT_TRUE(next.send(proto::kLogin, proto::encode(proto::LoginRequest{3, "root", kPassword})));
      // Time for the login to meet the limit while that thread waits (a
      // slower zepd only lets the session end first).
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      lock.reset();
    }
    auto frame = next.receive();
    ASSERT_TRUE(frame) << server.log();
    auto reply = proto::decode<proto::LoginReply>(frame->payload);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << server.log();
  }
}

TEST(Sessions, BackToBackInvocationsAtALimitOfOne) {
  Card card("korva3");
  zeptest::setUser(card, "root", kPassword, "0x1ff");
  ASSERT_EQ(card.zepctl({"config", "-g", "cfgSessionManagement", "-o", "cfgSsnMgtMaxSessions", "1"}).status, 0);
  Zepd server(card);
  for (int i = 0; i < 20; ++i) {
    Result r = remote(card, server.address(), {"getsysinfo"});
    ASSERT_EQ(r.status, 0) << i << ": " << r.out << r.err;
  }
}

}  // namespace
