// SPDX-License-Identifier: Apache-2.0
// The ways around the login lockout, played against a served card: many
// addresses at one name, many connections at once, a login that is refused
// although its password was right, and an attacker who would lock the
// real administrator out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/security/login_fixture.h"
#include "support/row_trace.h"

namespace {

using zeptest::kRoot;
using zeptest::RawClient;
namespace proto = zep::proto;

constexpr int kChecked = 519;  // a wrong password, checked
constexpr int kLocked = 526;

std::string rotating(int i) { return "127.0.1." + std::to_string(i); }

class Lockout : public zeptest::ServedLogins {
 protected:
  // The connections at once below all come from one address: let them all
  // in, so that the login guard, not admission, is what holds them.
  std::vector<std::string> serveOptions() override { return {"--max-per-address", "256"}; }
};

// 25 addresses, 4 guesses at root each: the name's own count stops them
// after the 5 the lockout allows, whatever the address.
TEST_F(Lockout, RotatingAddressesGetNoMoreGuessesThanOne) {
  int checked = 0, locked = 0;
  for (int round = 0; round < 4; ++round) {
    for (int i = 1; i <= 25; ++i) {
      const int status = loginFrom(rotating(i), "root", "guess-" + std::to_string(round * 25 + i));
      ASSERT_TRUE(status == kChecked || status == kLocked) << status;
      checked += status == kChecked;
      locked += status == kLocked;
    }
  }
  std::printf("[ figures  ] attempts=100 checked=%d locked=%d\n", checked, locked);
  EXPECT_LE(checked, 5) << "guesses checked out of 100";
  EXPECT_EQ(checked + locked, 100);
  // A new address is refused even with the right password while root's
  // name is locked.
  EXPECT_EQ(loginFrom("127.0.1.99", "root", kRoot), kLocked);
}

// 200 connections from one address, each with one wrong password, all let
// go at once: the checks in hand count, so no more than 5 are checked.
TEST_F(Lockout, SimultaneousConnectionsCannotOvershootTheLimit) {
  constexpr int kConnections = 200;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kConnections; ++i) {
    try {
      clients.push_back(std::make_unique<RawClient>(server_->port(), true, "127.0.2.1"));
    } catch (const std::exception&) {
      // a connection the server would not take makes no guess
    }
  }
  ASSERT_GE(clients.size(), 20u);
  std::mutex mutex;
  std::condition_variable go;
  bool started = false;
  std::atomic<int> checked{0}, locked{0}, other{0};
  std::vector<std::thread> threads;
  for (auto& client : clients) {
    threads.emplace_back([&, c = client.get(), n = threads.size()] {
      {
        std::unique_lock lock(mutex);
        go.wait(lock, [&] { return started; });
      }
      const int status = c->login("root", "together-" + std::to_string(n));
      (status == kChecked ? checked : status == kLocked ? locked : other)++;
    });
  }
  {
    std::lock_guard lock(mutex);
    started = true;
  }
  go.notify_all();
  for (auto& t : threads) t.join();  // each login waits 10 s at most
  std::printf("[ figures  ] connections=%zu checked=%d locked=%d\n", clients.size(), checked.load(), locked.load());
  EXPECT_LE(checked.load(), 5);
  EXPECT_EQ(other.load(), 0) << "every login had a reply";
  EXPECT_EQ(checked + locked, static_cast<int>(clients.size()));
}

// A login that is refused although its password was right (the entry lacks
// the login bit) reads exactly as a wrong password does, down to the byte,
// so a guesser cannot tell that it found the password.
TEST_F(Lockout, ARefusalForAMissingLoginBitIsAWrongPassword) {
  const struct {
    const char* name;
    const char* privilege;
  } cases[] = {{"nopriv", "0x000"}, {"confonly", "0x002"}, {"allbutlogin", "0x1fe"}};
  int source = 1;
  for (const auto& c : cases) {
    ZEP_TRACE_ROW(cases, c);
    const std::string password = std::string("Right-") + c.name + "-5pass";
    zeptest::setUser(card_, c.name, password, c.privilege);
    auto replyTo = [&](const std::string& tried) {
      RawClient client(server_->port(), true, "127.0.4." + std::to_string(source++));
      EXPECT_TRUE(client.send(proto::kLogin, proto::encode(proto::LoginRequest{3, c.name, tried})));
      auto frame = client.receive();
      EXPECT_TRUE(frame) << c.name;
      return frame ? proto::encodeFrame(frame->kind, frame->payload) : proto::Bytes{};
    };
    const proto::Bytes right = replyTo(password);
    const proto::Bytes wrong = replyTo("not-" + password);
    EXPECT_FALSE(right.empty());
    EXPECT_EQ(right, wrong) << c.name;
    auto reply = proto::decode<proto::LoginReply>(proto::Bytes(right.begin() + 12, right.end()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kChecked) << c.name;
  }
  // Counted as failures too: the fifth of one name locks it.
  zeptest::setUser(card_, "nopriv2", "Right-nopriv2-5pass", "0x000");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(loginFrom("127.0.5." + std::to_string(i + 1), "nopriv2", "Right-nopriv2-5pass"), kChecked);
  EXPECT_EQ(loginFrom("127.0.5.9", "nopriv2", "Right-nopriv2-5pass"), kLocked);
}

// Another login's success at the address does not give a guesser a fresh
// count there: a read-only account in between resets nothing.
TEST_F(Lockout, AnotherUsersSuccessDoesNotResetTheAddress) {
  zeptest::setUser(card_, "zepctluser", "Reader-5pass-ok", "0x001");
  int checked = 0;
  for (int i = 0; i < 20; ++i) {
    const int status = loginFrom("127.0.6.1", "root", "guess-" + std::to_string(i));
    checked += status == kChecked;
    EXPECT_EQ(loginFrom("127.0.6.1", "zepctluser", "Reader-5pass-ok"), checked < 5 ? 0 : kLocked) << i;
  }
  EXPECT_EQ(checked, 5);
}

// While an attacker floods root from many addresses, root still logs in
// from the address it used before; a connection has at most 3 tries.
TEST_F(Lockout, TheAdministratorStillGetsInDuringTheAttack) {
  ASSERT_EQ(loginFrom("127.0.0.1", "root", kRoot), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::vector<std::thread> attackers;
  for (int a = 1; a <= 4; ++a) {
    attackers.emplace_back([&, a] {
      for (int i = 0; !stop && i < 2000; ++i) {
        ++attempts;
        loginFrom("127.0.7." + std::to_string(a * 10 + i % 10), "root", "flood-" + std::to_string(i));
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (attempts < 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(attempts.load(), 200);
  EXPECT_EQ(loginFrom("127.0.7.99", "root", kRoot), kLocked) << "root's name is locked for new addresses";
  EXPECT_EQ(loginFrom("127.0.0.1", "root", kRoot), 0) << "root is locked out of its own address";
  stop = true;
  for (auto& t : attackers) t.join();
  // One connection: three refusals, then the server closes it.
  RawClient client(server_->port(), true, "127.0.8.1");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.login("operator", "x" + std::to_string(i)), kChecked);
  EXPECT_TRUE(client.closedByServer());
}

}  // namespace

namespace {

class ShortLock : public zeptest::ServedLogins {
  std::vector<std::string> serveOptions() override { return {"--lockout-failures", "2", "--lockout-seconds", "1"}; }
};

// The logins a lock refuses leave two lines in each log, whatever their
// number: the first refusal, and one with the count once the lock is over.
TEST_F(ShortLock, ALocksRefusalsAreWrittenOnceAndCounted) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(loginFrom("127.0.11.1", "root", "wrong"), kChecked);
  const long rows = zepLogRows();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(loginFrom("127.0.11.1", "nobody" + std::to_string(i), "x"), kLocked) << i;
  EXPECT_EQ(zepLogRows(), rows + 1) << "only the lock's first refusal is written";
  const std::string summary = "remote logins from 127.0.11.1: 30 refused unchecked while locked";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string log;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loginFrom("127.0.11.2", "someone", "x");  // the count is written with a later login
    log = card_.zepd({"log", "dump", "--state", card_.stateDir(), "zeplog"}).out;
    if (log.find(summary) != std::string::npos) break;
  }
  EXPECT_NE(log.find(summary), std::string::npos) << log;
  EXPECT_NE(server_->log().find(summary), std::string::npos);
  EXPECT_EQ(loginFrom("127.0.11.1", "root", kRoot), 0) << "the lock is over";
}

}  // namespace
