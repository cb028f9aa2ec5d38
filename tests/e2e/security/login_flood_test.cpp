// SPDX-License-Identifier: Apache-2.0
// A failed-login flood, short: four addresses pipelining login frames with
// long user names. What it makes the server keep stays small, and the
// administrator still logs in afterwards. (bench/login_flood.sh runs it
// for a minute and prints the figures.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "e2e/security/login_fixture.h"

namespace {

using zeptest::RawClient;
namespace proto = zep::proto;
using Clock = std::chrono::steady_clock;

struct Flood {
  std::atomic<long> replies{0}, checked{0}, connections{0};
};

// Until `end`: a connection from `source`, a batch of `depth` login frames
// in one write, their replies until the server closes; again.
void flood(int port, const std::string& source, Clock::time_point end, Flood& tally) {
  constexpr int kDepth = 64;
  proto::Bytes batch;
  for (int i = 0; i < kDepth; ++i) {
    const proto::Bytes frame =
        proto::frameOf(proto::kLogin, proto::LoginRequest{3, std::string(255, 'u'), "wrong-" + std::to_string(i)});
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  while (Clock::now() < end) {
    try {
      RawClient client(port, true, source);
      zeptest::noDelay(client);
      ++tally.connections;
      while (Clock::now() < end && client.sendBytes(batch)) {
        int got = 0;
        for (; got < kDepth; ++got) {
          auto frame = client.receive(5000);
          if (!frame) break;
          ++tally.replies;
          auto reply = proto::decode<proto::LoginReply>(frame->payload);
          tally.checked += reply && reply->status == 519;
        }
        if (got < kDepth) break;
      }
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

class LoginFlood : public zeptest::ServedLogins {};

TEST_F(LoginFlood, KeepsTheLogsSmallAndLetsTheAdministratorIn) {
  const long rowsBefore = zepLogRows();
  constexpr int kSeconds = 3;
  const auto start = Clock::now();
  Flood tally;
  std::vector<std::thread> threads;
  for (int a = 1; a <= 4; ++a) {
    threads.emplace_back(flood, server_->port(), "127.0.3." + std::to_string(a), start + std::chrono::seconds(kSeconds),
                         std::ref(tally));
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string log = server_->log();
  const std::vector<std::string> lines = logLines();
  const long rows = zepLogRows() - rowsBefore;
  std::printf("[ figures  ] connections=%ld replies=%ld checked=%ld zepd-log=%zu bytes (%zu lines) zep-log-rows=+%ld\n",
              tally.connections.load(), tally.replies.load(), tally.checked.load(), log.size(), lines.size(), rows);
  ASSERT_GT(tally.replies.load(), 1000) << "the flood did not get going";
  // One name: 5 checked over the lock period, whatever the addresses.
  EXPECT_LE(tally.checked.load(), 5);
  // The card's log: the checked failures and the first refusal of each
  // lock, not one row per attempt.
  EXPECT_LE(rows, 5 + 5);
  // zepd's log: lines of connections not logged in are held to 10 a second
  // per address after a burst of 200, each with at most one line saying
  // how many were left out; none of them runs on.
  const double most = 4 * (200 + 10 * seconds) * 2 + 20;
  EXPECT_LE(static_cast<double>(lines.size()), most);
  for (const std::string& line : lines) ASSERT_LE(line.size(), 600u) << line.substr(0, 200);
  EXPECT_EQ(log.find(std::string(33, 'u')), std::string::npos) << "a user name went into the log whole";
  // The flood left the administrator's way in open.
  zeptest::RunOptions options;
  options.env = {"ZEP_INSECURE=1"};
  zeptest::Result r =
      card_.zepctl({"-r", server_->address(), "-u", "root", "-p", zeptest::kRoot, "getsysinfo"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Connections that never log in, made as fast as one client can: their
// "connected" and "closed" lines are held to the rate too.
TEST_F(LoginFlood, ConnectionsThatNeverLogInAreHeldToTheLogsRate) {
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(2);
  long made = 0;
  while (Clock::now() < end) {
    try {
      RawClient client(server_->port(), true, "127.0.9.1");
      ++made;
    } catch (const std::exception&) {
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Every line in before the count: the server has closed them all.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline && server_->log().find("127.0.9.1") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  long lines = 0;
  for (const std::string& line : logLines()) lines += line.find("127.0.9.1") != std::string::npos;
  std::printf("[ figures  ] connections=%ld lines=%ld\n", made, lines);
  ASSERT_GT(made, 200) << "too few connections to show the rate";
  EXPECT_LE(static_cast<double>(lines), (200 + 10 * (seconds + 1)) * 2);
  EXPECT_NE(server_->log().find("lines of connections not logged in were left out"), std::string::npos);
}

}  // namespace

// A logged-in read-only user pipelining commands it may not run: every one
// is refused, and zepd's log holds the session's lines to its rate rather
// than one line per request.
TEST_F(LoginFlood, ALoggedInFloodOfRequestsIsHeldToTheSessionsRate) {
  setUser(card_, "reader", "Reader-flood-9pw", "0x001");
  RawClient client(server_->port());
  zeptest::noDelay(client);
  ASSERT_EQ(client.login("reader", "Reader-flood-9pw"), 0);
  constexpr int kBatch = 200, kBatches = 100;
  proto::Bytes batch;
  for (int i = 0; i < kBatch; ++i) {
    const proto::Bytes frame = proto::frameOf(proto::kCommand, proto::CommandRequest{3, 4096, "setps 1 off"});
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  const auto start = Clock::now();
  long refused = 0;
  for (int b = 0; b < kBatches; ++b) {
    ASSERT_TRUE(client.sendBytes(batch));
    for (int i = 0; i < kBatch; ++i) {
      auto frame = client.receive(10000);
      ASSERT_TRUE(frame) << "reply " << i << " of batch " << b;
      auto reply = proto::decode<proto::CommandReply>(frame->payload);
      refused += reply && reply->fwCode == 13;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(refused, kBatch * kBatches);
  long lines = 0;
  for (const std::string& line : logLines()) lines += line.find("denied") != std::string::npos;
  std::printf("[ figures  ] requests=%d seconds=%.2f denied-lines=%ld\n", kBatch * kBatches, seconds, lines);
  // A burst of 5,000, then 100 a second: never a line per request.
  EXPECT_LE(static_cast<double>(lines), 5000 + 100 * (seconds + 1));
  EXPECT_LT(lines, kBatch * kBatches);
  EXPECT_NE(server_->log().find("earlier lines were left out (too many requests at once)"), std::string::npos);
}
