// SPDX-License-Identifier: Apache-2.0
// Test alerts on an emulated card really leave it: a trap reaches a UDP
// listener and an e-mail an SMTP sink, both on 127.0.0.1 and started by the
// test; paging has no modem to go through.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ber_reader.h"
#include "card_objects.h"
#include "loopback_servers.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::RunOptions;

// Runs zepctl against an emulated card and compares the exit status, the printed text and what
// arrived at a server inside the test process. Settings go in first through setObjects, as group,
// object, index and value; the constants here are the group numbers. The card is told the server's
// port by a ZEP_EMU_ variable in the environment, so the port must be bound before zepctl runs.
// HostileSmtp stands in for a server that never stops talking and counts the bytes it got rid of,
// which shows whether the card stopped reading.
constexpr int kRemoteHosts = 7, kUsers = 8, kTraps = 9;

Result zepctl(const Card &card, const std::vector<std::string> &args, std::vector<std::string> env = {}) {
  RunOptions options;
  options.env = std::move(env);
  return card.zepctl(args, options);
}

TEST(Alerts, TrapReachesTheConfiguredDestination) {
  Card card;
  ssltest::UdpListener listener;
  ASSERT_TRUE(listener.ok());
  // Entry 3 gets an address, the enabling "1" and a community; entry 4 gets the address alone, so
  // its refusal below can only come from being disabled, not from lacking a destination.
  ssltest::setObjects(card, {{kTraps, 3, 3, "127.0.0.1"},
                             {kTraps, 4, 3, "1"},
                             {kTraps, 5, 3, "zeptest-community"},
                             {kTraps, 3, 4, "127.0.0.1"}});  // entry 4 stays disabled
  const std::vector<std::string> env = {"ZEP_EMU_TRAP_PORT=" + std::to_string(listener.port())};

  Result r = zepctl(card, {"testtrap", "-i", "3"}, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Test trap sent to 127.0.0.1\n");
  const auto datagram = listener.receive();
  // Fatal, because the next line dereferences the datagram; receive() gives none after five
  // seconds of silence.
  ASSERT_TRUE(datagram);
  const auto trap = ssltest::readTrap(*datagram);
  ASSERT_TRUE(trap) << "a well-formed SNMP message";
  EXPECT_EQ(trap->version, 1) << "v2c";
  EXPECT_EQ(trap->community, "zeptest-community");
  EXPECT_EQ(trap->pduTag, 0xa7) << "SNMPv2-Trap-PDU";
  // An SNMPv2 trap must open with the uptime and then the trap's identity, so position matters
  // here. The size check is fatal to keep the indexing below within the vector.
  ASSERT_GE(trap->bindings.size(), 2u);
  EXPECT_EQ(trap->bindings[0].first, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(trap->bindings[1].first, "1.3.6.1.6.3.1.1.4.1.0");

  r = zepctl(card, {"testtrap", "-i", "4"}, env);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "ERROR: trap with index 4 is not configured properly.\nPlease make sure the specified "
            "trap is configured and enabled\n");
  // The first trap was already taken off the socket, so a datagram here would be a new one. The
  // 300 ms are spent in full on every passing run, hence much less than the default wait.
  EXPECT_FALSE(listener.receive(300)) << "nothing sent for a disabled entry";

  // One past the last valid entry, 16.
  r = zepctl(card, {"testtrap", "-i", "17"}, env);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "ERROR: invalid index specified. Index must be 1-16\n");
}

TEST(Alerts, EmailReachesTheUserThroughTheSmtpServer) {
  Card card;
  ssltest::SmtpSink sink;
  ASSERT_TRUE(sink.ok());
  ssltest::setObjects(card, {{kRemoteHosts, 2, 0, "1"},
                             {kRemoteHosts, 5, 0, "127.0.0.1"},
                             {kUsers, 3, 2, "alice"},
                             {kUsers, 23, 2, "1"},
                             {kUsers, 24, 2, "alice@example.test"},
                             {kUsers, 25, 2, "Disk check"}});
  const std::vector<std::string> env = {"ZEP_EMU_SMTP_PORT=" + std::to_string(sink.port())};

  Result r = zepctl(card, {"testemail", "-i", "2"}, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Test e-mail sent to alice@example.test\n");
  // The same user as index 2, now found by the name stored in object 3; both runs must deliver,
  // which makes the two mails counted below.
  r = zepctl(card, {"testemail", "-u", "alice"}, env);
  EXPECT_EQ(r.status, 0) << r.out;

  const auto mails = sink.mails();
  ASSERT_EQ(mails.size(), 2u);
  // The sink keeps what follows "RCPT TO:" as it came, so the angle brackets belong to the
  // expected text. Comparing the whole vector also rules out a second recipient.
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<alice@example.test>"});
  EXPECT_NE(mails[0].data.find("Subject: Test alert from ZEP"), std::string::npos) << mails[0].data;
  EXPECT_NE(mails[0].data.find("Disk check\r\n"), std::string::npos);

  r = zepctl(card, {"testemail", "-i", "5"}, env);
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out,
            "zepctl testemail: Firmware: ERROR: e-mail alerts are not enabled for user 5 or it has "
            "no address\n");
  // Still the two mails from before: the refused run delivered nothing.
  EXPECT_EQ(sink.mails().size(), 2u);
}

TEST(Alerts, EmailToAServerThatIsNotThere) {
  Card card;
  uint16_t port = 0;
  // Holding the port without listening makes the connection fail at once, and no other process can
  // take the port and answer in the meantime.
  const int fd = ssltest::bindLoopback(SOCK_STREAM, port);  // bound, never listening
  ssltest::setObjects(card, {{kRemoteHosts, 2, 0, "1"},
                             {kRemoteHosts, 5, 0, "127.0.0.1"},
                             {kUsers, 23, 1, "1"},
                             {kUsers, 24, 1, "root@example.test"}});
  Result r = zepctl(card, {"testemail", "-i", "1"}, {"ZEP_EMU_SMTP_PORT=" + std::to_string(port)});
  ::close(fd);
  // A failed delivery gives 10, while a user without e-mail set up gives 9 in the test above.
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("ERROR: e-mail not sent: cannot connect to SMTP server 127.0.0.1"), std::string::npos) << r.out;
}

// An SMTP "server" that answers the card's connection with `greeting` and
// then with `stream` over and over, until the card hangs up, 32 MiB are
// sent or 10 s have passed; it counts what the card let it send.
class HostileSmtp {
 public:
  HostileSmtp(std::string greeting, std::string stream)
      : greeting_(std::move(greeting)), stream_(std::move(stream)), fd_(ssltest::bindLoopback(SOCK_STREAM, port_)) {
    if (fd_ >= 0 && ::listen(fd_, 1) == 0) thread_ = std::thread([this] { serveOne(); });
  }
  ~HostileSmtp() {
    // The thread uses fd_ and the other members, so it must have ended before the descriptor is
    // closed and they are destroyed.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  HostileSmtp(const HostileSmtp &) = delete;
  HostileSmtp &operator=(const HostileSmtp &) = delete;
  uint16_t port() const { return port_; }
  // Bytes the card took (read, or left in the sockets' buffers).
  std::size_t sent() {
    // sent_ is a plain counter written by the thread; joining first makes the read free of a race
    // and the figure final. Later calls and the destructor find nothing left to join.
    if (thread_.joinable()) thread_.join();
    return sent_;
  }

 private:
  void serveOne() {
    pollfd listening{fd_, POLLIN, 0};
    // Without a time limit, a card that never connects would leave the join waiting for ever.
    if (::poll(&listening, 1, 10000) != 1) return;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string next = greeting_;
    while (sent_ < (32u << 20) && std::chrono::steady_clock::now() < deadline) {
      pollfd out{client, POLLOUT, 0};
      // The short wait returns to the loop condition, so the 10 s deadline holds even when the
      // card stops reading and the buffers stay full.
      if (::poll(&out, 1, 100) != 1) continue;
      if (next.empty()) next = stream_;
      // MSG_NOSIGNAL turns a hang-up by the card into an error return; otherwise SIGPIPE would
      // kill the test process. A send may take only part of the text, so just that part is erased
      // below.
      const ssize_t n = ::send(client, next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      sent_ += static_cast<std::size_t>(n);
      next.erase(0, static_cast<std::size_t>(n));
    }
    ::close(client);
  }
  std::string greeting_, stream_;
  // Must stay declared before fd_: members are initialised in this order, and bindLoopback writes
  // the port while fd_ is being initialised. Declared after it, the zero here would overwrite the
  // port.
  uint16_t port_ = 0;
  int fd_;
  std::size_t sent_ = 0;
  std::thread thread_;
};

// However much a server sends, the card reads a reply line of 1 KiB and a
// reply of 100 lines at most; the text of a refusal reaches no terminal.
TEST(Alerts, EmailToAHostileServerIsBounded) {
  struct Case {
    const char *what;
    std::string greeting, stream;
    std::string out;  // empty: "no answer"
  };
  // Both endless cases end this way because neither ever completes a reply: one has no line end,
  // and in the other the hyphen after 220 announces a further line each time.
  const std::string noAnswer =
      "zepctl testemail: Firmware: ERROR: e-mail not sent: no answer from SMTP server 127.0.0.1\n";
  // The refusal is split after \x9b because a hex escape swallows every hex digit that follows,
  // and the 2 of "2J" is one. In the expected text the control bytes are spelled out, so byte 0x1b
  // becomes the four characters \x1b.
  const Case cases[] = {
      {"a line without end", "", std::string(65536, 'A'), noAnswer},
      {"a reply without end", "", "220-more\r\n", noAnswer},
      {"escapes in a refusal",
       "554 \x1b]0;owned\x07 \xc2\x9b"
       "2J\r\n",
       "",
       "zepctl testemail: Firmware: ERROR: e-mail not sent: SMTP server 127.0.0.1 refused: "
       "554 \\x1b]0;owned\\x07 \\xc2\\x9b2J\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Card card;
    // An empty stream would make send() return 0 and end the loop right after the greeting, so
    // bare line ends are sent instead.
    HostileSmtp server(c.greeting, c.stream.empty() ? std::string("\r\n") : c.stream);
    ssltest::setObjects(card, {{kRemoteHosts, 2, 0, "1"},
                               {kRemoteHosts, 5, 0, "127.0.0.1"},
                               {kUsers, 23, 1, "1"},
                               {kUsers, 24, 1, "root@example.test"}});
    Result r = zepctl(card, {"testemail", "-i", "1"}, {"ZEP_EMU_SMTP_PORT=" + std::to_string(server.port())});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, c.out);
    // The server gives up at 32 MiB, so a card that reads without limit on a fast loopback would
    // pass this 16 MiB mark.
    EXPECT_LT(server.sent(), std::size_t{16} << 20) << "the card kept reading";
  }
}

TEST(Alerts, PagingHasNoModem) {
  Card card;
  for (const char *test : {"testalphapage", "testnumpage"}) {
    Result r = zepctl(card, {test, "-i", "1"});
    EXPECT_EQ(r.status, 11) << test;
    EXPECT_EQ(r.out, std::string("zepctl ") + test + ": Firmware: ERROR: paging test failed: no modem installed\n");
  }
}

}  // namespace
