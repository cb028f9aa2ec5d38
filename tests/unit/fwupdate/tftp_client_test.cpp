// SPDX-License-Identifier: Apache-2.0
// The card's TFTP client against servers on loopback that do not play fair:
// one that paces its blocks to stay just within the resend wait, and another
// host that answers the card's request before the server does.
#include "emulator/tftp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A UDP socket on `address` and a port the kernel picks.
class Udp {
 public:
  explicit Udp(const char *address) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address, &at.sin_addr);
    socklen_t size = sizeof at;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
  }
  ~Udp() {
    if (fd_ >= 0) close(fd_);
  }
  Udp(const Udp &) = delete;
  Udp &operator=(const Udp &) = delete;
  std::uint16_t port() const { return port_; }

  // The next datagram within `wait`, and where it came from.
  bool receive(std::string &packet, sockaddr_in &from, std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    char buffer[2048];
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size);
    if (n < 0) return false;
    packet.assign(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void sendTo(const std::string &packet, const sockaddr_in &to) const {
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

std::string data(std::uint16_t block, const std::string &bytes) {
  return std::string{0, 3, static_cast<char>(block >> 8), static_cast<char>(block & 0xff)} + bytes;
}

// Runs a server's script on a thread of its own, joined when it goes.
class Script {
 public:
  explicit Script(std::function<void()> body) : thread_(std::move(body)) {}
  ~Script() { thread_.join(); }
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

 private:
  std::thread thread_;
};

TEST(TftpClient, AServerThatTricklesBlocksIsCutOffAtTheWholeTransfersDeadline) {
  Udp server("127.0.0.1");
  Udp transfer("127.0.0.1");
  ASSERT_NE(server.port(), 0);
  Script script([&] {
    std::string packet;
    sockaddr_in card{};
    if (!server.receive(packet, card, 5000ms)) return;
    // A full block every 200 ms, each well within the card's resend wait,
    // for as long as the card acknowledges (5 s at most).
    const auto end = std::chrono::steady_clock::now() + 5s;
    for (std::uint16_t block = 1; std::chrono::steady_clock::now() < end; ++block) {
      std::this_thread::sleep_for(200ms);
      transfer.sendTo(data(block, std::string(512, 'x')), card);
      if (!transfer.receive(packet, card, 1000ms) || packet[1] != 4) return;
    }
  });
  zep::emu::TftpLimits limits;
  limits.total = 1s;
  const zep::emu::TftpResult result = zep::emu::tftpGet("127.0.0.1", server.port(), "firmimg.bin", limits);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "TFTP transfer took longer than 1 s");
  EXPECT_TRUE(result.data.empty());
}

TEST(TftpClient, OnlyTheServersHostMayStartTheTransfer) {
  Udp server("127.0.0.1");
  Udp transfer("127.0.0.1");
  Udp intruder("127.0.0.2");
  ASSERT_NE(server.port(), 0);
  ASSERT_NE(intruder.port(), 0);
  Script script([&] {
    std::string packet;
    sockaddr_in card{};
    if (!server.receive(packet, card, 5000ms)) return;
    // Another host answers first, with a whole (short) image of its own ...
    intruder.sendTo(data(1, "intruder's image"), card);
    std::this_thread::sleep_for(50ms);
    // ... then the server, from its transfer port.
    transfer.sendTo(data(1, "server's image"), card);
    transfer.receive(packet, card, 1000ms);
  });
  const zep::emu::TftpResult result = zep::emu::tftpGet("127.0.0.1", server.port(), "firmimg.bin");
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.data, "server's image");
}

// The card asks for blocks of 1428 bytes; a server that agrees sends them,
// and a block shorter than that ends the file.
TEST(TftpClient, BlocksOfTheNegotiatedSize) {
  Udp server("127.0.0.1");
  Udp transfer("127.0.0.1");
  ASSERT_NE(server.port(), 0);
  std::string request;
  const std::string image = std::string(1428, 'a') + std::string(1428, 'b') + "tail";
  Script script([&] {
    sockaddr_in card{};
    if (!server.receive(request, card, 5000ms)) return;
    std::string packet;
    transfer.sendTo(std::string{0, 6} + "blksize" + '\0' + "1428" + '\0', card);
    if (!transfer.receive(packet, card, 2000ms) || packet != std::string{0, 4, 0, 0}) return;
    for (std::uint16_t block = 1; block <= 3; ++block) {
      transfer.sendTo(data(block, image.substr((block - 1) * 1428u, 1428)), card);
      if (!transfer.receive(packet, card, 2000ms) || packet[1] != 4) return;
    }
  });
  const zep::emu::TftpResult result = zep::emu::tftpGet("127.0.0.1", server.port(), "fw/firmimg.bin");
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.data, image);
  EXPECT_EQ(request.substr(0, 2), (std::string{0, 1}));
  EXPECT_NE(request.find(std::string("fw/firmimg.bin") + '\0' + "octet" + '\0'), std::string::npos);
  EXPECT_NE(request.find(std::string("blksize") + '\0' + "1428" + '\0'), std::string::npos);
}

}  // namespace
