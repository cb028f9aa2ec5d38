// SPDX-License-Identifier: Apache-2.0
#include "emulator/tftp_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "emulator/log_text.h"

namespace zep::emu {

namespace {

enum Opcode : uint16_t { kRrq = 1, kData = 3, kAck = 4, kError = 5 };
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kPacketMax = 4 + kBlockSize;
constexpr uint16_t kUnknownTid = 5;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Peer {
  sockaddr_storage addr{};
  socklen_t len = 0;
  bool operator==(const Peer &other) const {
    return len == other.len && std::memcmp(&addr, &other.addr, len) == 0;
  }
  // The same host, whatever the port: where the server's transfer must come from.
  bool sameHost(const Peer &other) const {
    if (addr.ss_family != other.addr.ss_family) return false;
    if (addr.ss_family == AF_INET)
      return reinterpret_cast<const sockaddr_in &>(addr).sin_addr.s_addr ==
             reinterpret_cast<const sockaddr_in &>(other.addr).sin_addr.s_addr;
    const auto &a = reinterpret_cast<const sockaddr_in6 &>(addr).sin6_addr;
    const auto &b = reinterpret_cast<const sockaddr_in6 &>(other.addr).sin6_addr;
    return addr.ss_family == AF_INET6 && std::memcmp(&a, &b, sizeof a) == 0;
  }
};

std::optional<Peer> resolve(const std::string &host, uint16_t port, std::string &error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve TFTP server \"" + host + "\": " + ::gai_strerror(rc);
    return std::nullopt;
  }
  Peer peer;
  std::memcpy(&peer.addr, found->ai_addr, found->ai_addrlen);
  peer.len = found->ai_addrlen;
  ::freeaddrinfo(found);
  return peer;
}

std::string u16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

uint16_t readU16(std::string_view packet, std::size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(packet[at]) << 8) |
                               static_cast<unsigned char>(packet[at + 1]));
}

std::string readRequest(const std::string &file) {
  return u16(kRrq) + file + '\0' + "octet" + '\0';
}

std::string ack(uint16_t block) { return u16(kAck) + u16(block); }

std::string errorPacket(uint16_t code, const char *text) { return u16(kError) + u16(code) + text + '\0'; }

bool sendTo(const Socket &socket, const std::string &packet, const Peer &peer) {
  return ::sendto(socket.fd(), packet.data(), packet.size(), 0,
                  reinterpret_cast<const sockaddr *>(&peer.addr), peer.len) ==
         static_cast<ssize_t>(packet.size());
}

// One packet, or nothing within `wait`.
std::optional<std::string> receive(const Socket &socket, std::chrono::milliseconds wait, Peer &from) {
  pollfd pfd{socket.fd(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  char buf[kPacketMax + 1];
  from.len = sizeof from.addr;
  const ssize_t n =
      ::recvfrom(socket.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from.addr), &from.len);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string serverError(std::string_view packet) {
  std::string text = packet.size() > 4 ? std::string(packet.substr(4)) : std::string();
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  // Any host's words, shown by the update's status: no control byte goes through.
  constexpr std::size_t kShownError = 200;
  text = loggedText(text, kShownError);
  return "TFTP server error " + std::to_string(packet.size() >= 4 ? readU16(packet, 2) : 0) +
         (text.empty() ? "" : ": " + text);
}

}  // namespace

TftpResult tftpGet(const std::string &host, uint16_t port, const std::string &file, const TftpLimits &limits) {
  TftpResult result;
  const std::optional<Peer> server = resolve(host, port, result.error);
  if (!server) return result;
  Socket socket(::socket(server->addr.ss_family, SOCK_DGRAM, 0));
  if (socket.fd() < 0) {
    result.error = std::string("cannot open a socket: ") + std::strerror(errno);
    return result;
  }

  // The server answers from a port of its own (its transfer ID); once the
  // first block has come, only that peer is listened to.
  std::optional<Peer> transfer;
  std::string last = readRequest(file);
  uint16_t expected = 1;
  int silent = 0;
  if (!sendTo(socket, last, *server)) {
    result.error = std::string("cannot reach TFTP server: ") + std::strerror(errno);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limits.total;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      if (transfer) sendTo(socket, errorPacket(0, "transfer took too long"), *transfer);
      result.error = "TFTP transfer took longer than " + std::to_string(limits.total.count()) + " s";
      result.data.clear();
      return result;
    }
    Peer from;
    const std::optional<std::string> packet = receive(socket, limits.retransmit, from);
    if (!packet) {
      if (++silent > limits.retries) {
        result.error = "TFTP server did not answer";
        return result;
      }
      sendTo(socket, last, transfer ? *transfer : *server);
      continue;
    }
    if (transfer ? !(from == *transfer) : !from.sameHost(*server)) {
      sendTo(socket, errorPacket(kUnknownTid, "unknown transfer ID"), from);
      continue;
    }
    if (packet->size() < 4) continue;
    const uint16_t opcode = readU16(*packet, 0);
    if (opcode == kError) {
      result.error = serverError(*packet);
      return result;
    }
    if (opcode != kData) continue;
    const uint16_t block = readU16(*packet, 2);
    if (!transfer) transfer = from;
    if (block != expected) {
      // A block already taken: its acknowledgement was lost, send it again.
      if (block == static_cast<uint16_t>(expected - 1)) sendTo(socket, ack(block), *transfer);
      continue;
    }
    silent = 0;
    const std::size_t size = packet->size() - 4;
    if (result.data.size() + size > limits.maxBytes) {
      sendTo(socket, errorPacket(3, "file too large"), *transfer);
      result.error = "image larger than the card accepts";
      result.data.clear();
      return result;
    }
    result.data.append(*packet, 4, size);
    last = ack(block);
    sendTo(socket, last, *transfer);
    ++expected;  // block numbers roll over from 65535 to 0
    if (size < kBlockSize) {
      result.ok = true;
      return result;
    }
  }
}

}  // namespace zep::emu
