// Test alerts on an emulated card really leave it: a trap reaches a UDP
// listener and an e-mail an SMTP sink, both on 127.0.0.1 and started by the
// test; paging has no modem to go through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ber_reader.h"
#include "card_objects.h"
#include "loopback_servers.h"
#include "support/process.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::RunOptions;

constexpr int kRemoteHosts = 7, kUsers = 8, kTraps = 9;

Result zepctl(const Card &card, const std::vector<std::string> &args,
              std::vector<std::string> env = {}) {
  RunOptions options;
  options.env = std::move(env);
  return card.zepctl(args, options);
}

TEST(Alerts, TrapReachesTheConfiguredDestination) {
  Card card;
  ssltest::UdpListener listener;
  ASSERT_TRUE(listener.ok());
  ssltest::setObjects(card, {{kTraps, 3, 3, "127.0.0.1"},
                             {kTraps, 4, 3, "1"},
                             {kTraps, 5, 3, "zeptest-community"},
                             {kTraps, 3, 4, "127.0.0.1"}});  // entry 4 stays disabled
  const std::vector<std::string> env = {"ZEP_EMU_TRAP_PORT=" + std::to_string(listener.port())};

  Result r = zepctl(card, {"testtrap", "-i", "3"}, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Test trap sent to 127.0.0.1\n");
  const auto datagram = listener.receive();
  ASSERT_TRUE(datagram);
  const auto trap = ssltest::readTrap(*datagram);
  ASSERT_TRUE(trap) << "a well-formed SNMP message";
  EXPECT_EQ(trap->version, 1) << "v2c";
  EXPECT_EQ(trap->community, "zeptest-community");
  EXPECT_EQ(trap->pduTag, 0xa7) << "SNMPv2-Trap-PDU";
  ASSERT_GE(trap->bindings.size(), 2u);
  EXPECT_EQ(trap->bindings[0].first, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(trap->bindings[1].first, "1.3.6.1.6.3.1.1.4.1.0");

  r = zepctl(card, {"testtrap", "-i", "4"}, env);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "ERROR: trap with index 4 is not configured properly.\nPlease make sure the specified "
            "trap is configured and enabled\n");
  EXPECT_FALSE(listener.receive(300)) << "nothing sent for a disabled entry";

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
  r = zepctl(card, {"testemail", "-u", "alice"}, env);
  EXPECT_EQ(r.status, 0) << r.out;

  const auto mails = sink.mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<alice@example.test>"});
  EXPECT_NE(mails[0].data.find("Subject: Test alert from ZEP"), std::string::npos) << mails[0].data;
  EXPECT_NE(mails[0].data.find("Disk check\r\n"), std::string::npos);

  r = zepctl(card, {"testemail", "-i", "5"}, env);
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out,
            "zepctl testemail: Firmware: ERROR: e-mail alerts are not enabled for user 5 or it has "
            "no address\n");
  EXPECT_EQ(sink.mails().size(), 2u);
}

TEST(Alerts, EmailToAServerThatIsNotThere) {
  Card card;
  uint16_t port = 0;
  const int fd = ssltest::bindLoopback(SOCK_STREAM, port);  // bound, never listening
  ssltest::setObjects(card, {{kRemoteHosts, 2, 0, "1"},
                             {kRemoteHosts, 5, 0, "127.0.0.1"},
                             {kUsers, 23, 1, "1"},
                             {kUsers, 24, 1, "root@example.test"}});
  Result r = zepctl(card, {"testemail", "-i", "1"}, {"ZEP_EMU_SMTP_PORT=" + std::to_string(port)});
  ::close(fd);
  EXPECT_EQ(r.status, 10);
  EXPECT_NE(r.out.find("ERROR: e-mail not sent: cannot connect to SMTP server 127.0.0.1"),
            std::string::npos)
      << r.out;
}

TEST(Alerts, PagingHasNoModem) {
  Card card;
  for (const char *test : {"testalphapage", "testnumpage"}) {
    Result r = zepctl(card, {test, "-i", "1"});
    EXPECT_EQ(r.status, 11) << test;
    EXPECT_EQ(r.out, std::string("zepctl ") + test +
                         ": Firmware: ERROR: paging test failed: no modem installed\n");
  }
}

}  // namespace
