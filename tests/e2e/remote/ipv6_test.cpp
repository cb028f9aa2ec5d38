// SPDX-License-Identifier: Apache-2.0
// A card served on the IPv6 loopback: "-r [::1]:PORT", "-r [::1]" and host
// names that resolve to ::1 reach it, its pin is keyed by "[::1]:PORT", and
// the -r forms of IPv4 addresses and names read as before.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "remote_fixture.h"
#include "zep/libzep.h"

namespace {

using zeptest::Card;
using zeptest::Result;
using zeptest::Zepd;

constexpr const char* kPassword = "Rt7-root-secret";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool haveIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// A name of this machine that resolves to ::1, or empty.
std::string nameForIpv6Loopback() {
  for (const char* name : {"localhost", "ip6-localhost", "ip6-loopback", "localhost6"}) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) continue;
    bool loopback = false;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
      loopback = loopback || IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    freeaddrinfo(list);
    if (loopback) return name;
  }
  return {};
}

class Ipv6 : public ::testing::Test {
 protected:
  Ipv6() : card_("korva3") { zeptest::setUser(card_, "root", kPassword, "0x1ff"); }
  void SetUp() override {
    if (!haveIpv6Loopback()) GTEST_SKIP() << "this machine has no ::1";
  }
  Result getsysinfo(const std::string& remote) {
    return card_.zepctl({"-r", remote, "-u", "root", "-p", kPassword, "getsysinfo"});
  }
  std::string local() { return card_.zepctl({"getsysinfo"}).out; }

  Card card_;
};

TEST_F(Ipv6, BracketedAddressWithAPortReachesTheCardAndPinsIt) {
  Zepd server(card_, {"--listen", "[::1]:0"});
  const std::string port = std::to_string(server.port());
  const std::string label = "[::1]:" + port;
  Result first = getsysinfo(label);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(first.out, local());
  EXPECT_TRUE(contains(first.err, "first connection to " + label + ": its certificate")) << first.err;
  const std::string knownHosts = card_.file(".config/zep/known_hosts");
  const std::string pinned = zeptest::readFile(knownHosts);
  EXPECT_EQ(pinned.rfind(label + " sha256:", 0), 0u) << pinned;

  // Other spellings of ::1 are the same card: the same pin, no new note.
  for (const std::string spelling : {"[::1]", "[0::1]", "[0:0::0:1]"}) {
    Result again = getsysinfo(spelling + ":" + port);
    EXPECT_EQ(again.status, 0) << spelling << ": " << again.out << again.err;
    EXPECT_EQ(again.err, "") << spelling;
  }
  EXPECT_EQ(zeptest::readFile(knownHosts), pinned);
  // zepd saw the client on ::1.
  EXPECT_TRUE(contains(server.log(), "zepd: ::1:")) << server.log();
}

TEST_F(Ipv6, BracketedAddressWithoutAPortMeansTheDefaultPort) {
  std::unique_ptr<Zepd> server;
  try {
    server = std::make_unique<Zepd>(card_, std::vector<std::string>{"--listen", "[::1]:5869"});
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "[::1]:5869 is taken on this machine: " << e.what();
  }
  Result r = getsysinfo("[::1]");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, local());
  EXPECT_TRUE(contains(r.err, "[::1]:5869")) << r.err;
}

TEST_F(Ipv6, AHostNameThatResolvesToTheV6LoopbackReachesTheCard) {
  const std::string name = nameForIpv6Loopback();
  if (name.empty()) GTEST_SKIP() << "no host name of this machine resolves to ::1 (see /etc/hosts)";
  // zepd on ::1 only: a name that also resolves to 127.0.0.1 is tried on
  // each of its addresses until one answers.
  Zepd server(card_, {"--listen", "[::1]:0"});
  Result r = getsysinfo(name + ":" + std::to_string(server.port()));
  EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
  EXPECT_EQ(r.out, local());
}

// A port on ::1 that nothing listens on, the same for the whole run.
int closedPort() {
  static const int port = [] {
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof addr;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return static_cast<int>(ntohs(addr.sin6_port));
  }();
  return port;
}

// What -r makes of its argument, seen before any card answers: the texts
// and statuses of the option errors, and the address the library is given
// (named in its refusal by a closed port).
TEST(RemoteArgument, FormsOldAndNew) {
  if (!haveIpv6Loopback()) GTEST_SKIP() << "this machine has no ::1";
  Card card;
  const std::string kInvalid = "ERROR: loading transport libary (RC=" + std::to_string(ZEP_ST_BAD_ARGUMENT) + ")\n";
  const struct {
    std::string remote;
    int status;
    std::string out;
  } cases[] = {
      {"[::1]:", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"[::1]:65536", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"[::1]:-1", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"[::1]:1234567890123", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"[0:0:0:0:0:0:0:1]:5869", 255, "zepctl:ERROR: -r argument too long\n"},
      // The library names the address in its usual spelling.
      {"[0:0::0:1]:" + std::to_string(closedPort()), 255,
       "connection refused by [::1]:" + std::to_string(closedPort()) + "\n"},
      // Brackets hold an IPv6 address and nothing else: the library refuses.
      {"[127.0.0.1]:1", 255, kInvalid},
      {"[localhost]", 255, kInvalid},
      // The old forms: the text before the first ':' is the address, the
      // port is read like strtol.
      {"127.0.0.1:", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"127.0.0.1:65536", 255, "zepctl:ERROR: -r port number invalid\n"},
      {"127.0.0.255:123456789012", 255, "zepctl:ERROR: -r argument too long\n"},
      {"[::1", 255, kInvalid},
      {"::1", 255, kInvalid},
  };
  for (const auto& c : cases) {
    Result r = card.zepctl({"-r", c.remote, "-u", "root", "-p", "x", "getsysinfo"});
    EXPECT_EQ(r.status, c.status) << c.remote << ": " << r.out;
    EXPECT_EQ(r.out, c.out) << c.remote;
  }
}

}  // namespace
