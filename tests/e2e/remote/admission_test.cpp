// SPDX-License-Identifier: Apache-2.0
// zepd serve against clients that connect and never log in: a deadline for
// the login, a cap per client address, and room kept for real clients.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote_fixture.h"
#include "support/row_trace.h"
#include "zep/libzep.h"

namespace {

using zeptest::Card;
using zeptest::RawClient;
using zeptest::Result;
using zeptest::Zepd;
namespace proto = zep::proto;

constexpr const char* kPassword = "Adm-root-7secret";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A connection that may be turned away before its handshake is done:
// nothing then.
std::unique_ptr<RawClient> connectFrom(int port, bool tls, const std::string& source) {
  try {
    return std::make_unique<RawClient>(port, tls, source);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

// The error frame a connection was answered with, if any.
std::optional<proto::ErrorReply> errorFrame(RawClient& client, int timeoutMs = 10000) {
  std::optional<proto::Frame> frame = client.receive(timeoutMs);
  if (!frame || frame->kind != proto::kError) return std::nullopt;
  return proto::decode<proto::ErrorReply>(frame->payload);
}

// True when the server answers a transport-kind query on the connection.
bool answers(RawClient& client) {
  if (!client.send(proto::kTransportKind)) return false;
  std::optional<proto::Frame> frame = client.receive();
  return frame && frame->kind == (proto::kTransportKind | proto::kReplyBit);
}

class Admission : public ::testing::Test {
 protected:
  Admission() : card_("korva3") { zeptest::setUser(card_, "root", kPassword, "0x1ff"); }
  void serve(const std::vector<std::string>& options) { server_ = std::make_unique<Zepd>(card_, options); }
  Result getsysinfo() {
    zeptest::RunOptions options;
    options.env = {"ZEP_INSECURE=1", "ZEP_CONNECT_TIMEOUT=20", "ZEP_REPLY_TIMEOUT=20"};
    return card_.zepctl({"-r", server_->address(), "-u", "root", "-p", kPassword, "getsysinfo"}, options);
  }

  Card card_;
  std::unique_ptr<Zepd> server_;
};

// Hundreds of connections from several addresses that never log in (plain
// TCP that never sends, a byte of a handshake and no more, TLS and then
// silence) fill every place there is for them; a real client still gets in,
// each time, and the refusals are a line per address in the log.
TEST_F(Admission, AFloodThatNeverLogsInLeavesRoomForARealClient) {
  serve({});  // the defaults
  constexpr int kAddresses = 6, kEach = 60;
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < kAddresses * kEach; ++i) {
    const std::string source = "127.0.6." + std::to_string(1 + i % kAddresses);
    const int kind = i / kAddresses % 3;
    auto client = connectFrom(server_->port(), kind == 2, source);
    if (client && kind == 1) client->sendBytes({0x16});
    if (client) flood.push_back(std::move(client));
  }
  ASSERT_GT(flood.size(), 256u) << "the flood holds more connections than zepd has places for them";
  for (int attempt = 0; attempt < 3; ++attempt) {
    Result r = getsysinfo();
    EXPECT_EQ(r.status, 0) << "attempt " << attempt << ": " << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Firmware Version")) << r.out;
  }
  const std::string log = server_->log();
  for (int a = 1; a <= kAddresses; ++a) {
    const std::string address = "127.0.6." + std::to_string(a);
    EXPECT_LE(count(log, address + " refused:"), 1) << log;
  }
  EXPECT_GE(count(log, "login root ok"), 3);
}

// The cap counts an address's connections that have not logged in: the one
// over it is answered with an error frame that names the address, which
// zepctl shows; other addresses and sessions are not counted against it.
TEST_F(Admission, ThePerAddressCapRefusesWithAnErrorFrame) {
  serve({"--max-per-address", "3"});
  std::vector<std::unique_ptr<RawClient>> sessions;
  for (int i = 0; i < 3; ++i) {
    sessions.push_back(std::make_unique<RawClient>(server_->port(), true, "127.0.7.1"));
    ASSERT_EQ(sessions.back()->login("root", kPassword), 0);
  }
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<RawClient>(server_->port(), true, "127.0.7.1"));

  struct Case {
    const char* source;
    bool refused;
  };
  const Case cases[] = {{"127.0.7.1", true}, {"127.0.7.1", true}, {"127.0.7.2", false}};
  for (const Case& c : cases) {
    ZEP_TRACE_ROW(cases, c);
    RawClient client(server_->port(), true, c.source);
    if (!c.refused) {
      EXPECT_TRUE(answers(client)) << c.source;
      continue;
    }
    std::optional<proto::ErrorReply> error = errorFrame(client);
    ASSERT_TRUE(error) << c.source << ": no error frame";
    EXPECT_EQ(error->status, ZEP_ST_REFUSED);
    EXPECT_TRUE(contains(error->text, "too many connections from 127.0.7.1 that have not logged in")) << error->text;
    EXPECT_TRUE(client.closedByServer());
  }
  for (auto& session : sessions) EXPECT_TRUE(answers(*session)) << "sessions are served on";
  EXPECT_EQ(count(server_->log(), "127.0.7.1 refused:"), 1) << server_->log();

  // zepctl from 127.0.0.1 over the cap says why.
  std::vector<std::unique_ptr<RawClient>> local;
  for (int i = 0; i < 3; ++i) local.push_back(std::make_unique<RawClient>(server_->port()));
  Result refused = getsysinfo();
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(contains(refused.out + refused.err,
                       "connection refused: too many connections from 127.0.0.1 that have not logged in"))
      << refused.out << refused.err;
  local.clear();
  Result served = [&] {
    // The closes reach zepd a moment later.
    for (int i = 0; i < 50; ++i) {
      Result r = getsysinfo();
      if (r.status == 0) return r;
      usleep(100000);
    }
    return getsysinfo();
  }();
  EXPECT_EQ(served.status, 0) << served.out << served.err;
}

// Whatever a connection does short of logging in, it is closed at the
// login deadline; one that logged in stays for the idle timeout.
TEST_F(Admission, TheLoginDeadlineClosesConnectionsThatDoNotLogIn) {
  serve({"--login-timeout", "1"});
  enum class Does { nothingAtAll, partOfAHandshake, tlsThenNothing, failsItsLogin, logsIn };
  struct Case {
    const char* name;
    Does does;
  };
  const Case cases[] = {
      {"plain TCP, not a byte", Does::nothingAtAll},
      {"a byte of a handshake", Does::partOfAHandshake},
      {"TLS, then nothing", Does::tlsThenNothing},
      {"a wrong password, then nothing", Does::failsItsLogin},
      {"logged in", Does::logsIn},
  };
  std::vector<std::unique_ptr<RawClient>> clients;
  for (const Case& c : cases) {
    ZEP_TRACE_ROW(cases, c);
    const bool tls = c.does != Does::nothingAtAll && c.does != Does::partOfAHandshake;
    clients.push_back(std::make_unique<RawClient>(server_->port(), tls));
    if (c.does == Does::partOfAHandshake) clients.back()->sendBytes({0x16, 0x03});
    if (c.does == Does::failsItsLogin) {
      EXPECT_EQ(clients.back()->login("root", "wrong"), ZEP_ST_AUTH);
    }
    if (c.does == Does::logsIn) {
      EXPECT_EQ(clients.back()->login("root", kPassword), 0);
    }
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    const Case& c = cases[i];
    RawClient& client = *clients[i];
    if (c.does == Does::logsIn) {
      EXPECT_FALSE(client.closedByServer(2000)) << c.name;
      EXPECT_TRUE(answers(client)) << c.name;
      continue;
    }
    if (c.does == Does::tlsThenNothing || c.does == Does::failsItsLogin) {
      std::optional<proto::ErrorReply> error = errorFrame(client);
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->status, ZEP_ST_TIMEOUT) << c.name;
      EXPECT_EQ(error->text, "connection closed: no login within 1 s") << c.name;
    }
    EXPECT_TRUE(client.closedByServer()) << c.name;
  }
  EXPECT_EQ(count(server_->log(), "no login in time, closing"), 2) << server_->log();
}

// Before a login a client gets a few answers, not as many as it asks for:
// replies it never reads cannot pile up.
TEST_F(Admission, RequestsBeforeALoginAreFew) {
  serve({});
  RawClient client(server_->port());
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(client.send(proto::kTransportKind));
  int answered = 0;
  std::optional<proto::Frame> frame;
  while ((frame = client.receive()) && frame->kind == (proto::kTransportKind | proto::kReplyBit)) ++answered;
  EXPECT_EQ(answered, 16);
  ASSERT_TRUE(frame);
  auto error = proto::decode<proto::ErrorReply>(frame->payload);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status, ZEP_ST_PROTOCOL);
  EXPECT_TRUE(client.closedByServer());

  RawClient patient(server_->port());
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(answers(patient));
  ASSERT_EQ(patient.login("root", kPassword), 0) << "the login is within the few";
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(answers(patient)) << "a session has no such limit";
}

// CPU time (user and system, in clock ticks) of process `pid` so far.
long cpuTicks(pid_t pid) {
  const std::string stat = zeptest::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

// Out of descriptors, zepd says so once, waits instead of spinning on a
// listener that stays readable, and takes connections again once some go.
TEST_F(Admission, OutOfDescriptorsZepdLogsOnceBacksOffAndRecovers) {
  serve({"--login-timeout", "60"});
  const rlimit few{40, 40};
  ASSERT_EQ(prlimit(server_->pid(), RLIMIT_NOFILE, &few, nullptr), 0);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 60; ++i) held.push_back(std::make_unique<RawClient>(server_->port(), false));
  const std::string lack = "cannot accept connections: Too many open files";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!contains(server_->log(), lack) && std::chrono::steady_clock::now() < deadline) usleep(20000);
  ASSERT_TRUE(contains(server_->log(), lack)) << server_->log();

  const long ticksPerSecond = sysconf(_SC_CLK_TCK), before = cpuTicks(server_->pid());
  usleep(1500000);
  const long used = cpuTicks(server_->pid()) - before;
  EXPECT_LT(used, ticksPerSecond * 3 / 4) << "CPU ticks in 1.5 s: a spinning accept loop takes them all";
  EXPECT_EQ(count(server_->log(), lack), 1) << server_->log();

  held.clear();
  Result served = getsysinfo();
  for (int i = 0; i < 50 && served.status != 0; ++i) {
    usleep(100000);
    served = getsysinfo();
  }
  EXPECT_EQ(served.status, 0) << served.out << served.err;
  EXPECT_TRUE(contains(server_->log(), "accepting connections again")) << server_->log();
}

}  // namespace
