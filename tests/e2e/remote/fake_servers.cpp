// SPDX-License-Identifier: Apache-2.0
#include "fake_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "proto/frame_stream.h"
#include "proto/messages.h"
#include "zep/libzep.h"

namespace zeptest {
namespace proto = zep::proto;

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  socklen_t length = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() { close(fd_); }

int Listener::accept(int timeoutMs) {
  if (!readable(fd_, timeoutMs)) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

VanishingCard::VanishingCard(const Card& card, GoAway stage) : stage_(stage) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(ctx_, card.file("server.crt").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, card.file("server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx_);
    throw std::runtime_error("cannot load the card's certificate");
  }
  thread_ = std::thread([this] {
    int fd = listener_.accept();
    if (fd >= 0) serve(fd);
  });
}

VanishingCard::~VanishingCard() {
  thread_.join();
  SSL_CTX_free(ctx_);
}

void VanishingCard::serve(int fd) {
  if (stage_ == GoAway::afterClientHello && readable(fd, 10000)) {
    char hello[64];
    (void)!read(fd, hello, sizeof hello);  // a part of it: the rest is left unread
  }
  if (stage_ != GoAway::atConnect && stage_ != GoAway::afterClientHello) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    std::string reason;
    // Gone without a close_notify, as a server that dies goes.
    if (proto::handshake(ssl, fd, true, 10000, reason) == proto::IoStatus::ok) converse(ssl, fd);
    SSL_free(ssl);
  }
  close(fd);
}

// Answers the requests zepctl makes up to the stage, then returns.
void VanishingCard::converse(SSL* ssl, int fd) {
  proto::FrameStream stream(ssl, fd);
  auto answer = [&](std::uint16_t kind, const proto::Bytes& payload) {
    return stream.send(proto::encodeFrame(kind | proto::kReplyBit, payload), 10000) == proto::IoStatus::ok;
  };
  while (stage_ != GoAway::afterHandshake) {
    proto::Received got = stream.receive(10000);
    if (got.status != proto::IoStatus::ok) return;
    switch (got.frame.kind) {
      case proto::kTransportKind:
        if (!answer(got.frame.kind, proto::encode(proto::TransportKindReply{0, 3}))) return;
        break;
      case proto::kLogin:
        if (!answer(got.frame.kind, proto::encode(proto::LoginReply{0, 0x1ff, ""}))) return;
        if (stage_ == GoAway::afterLogin) return;
        break;
      case proto::kObjectGet:
        if (!answer(got.frame.kind, proto::encode(proto::ObjectGetReply{0, 0, "3"}))) return;
        if (stage_ == GoAway::afterPlatformQuery) return;
        break;
      case proto::kCommand:
        if (stage_ == GoAway::afterGoodbye) {
          if (!answer(got.frame.kind, proto::encode(proto::CommandReply{0, 0, kFakeReply}))) return;
          break;
        }
        if (stage_ == GoAway::withReason) {
          // The parting words are best effort: the client may be gone.
          (void)stream.send(
              proto::encodeFrame(proto::kError, proto::encode(proto::ErrorReply{ZEP_ST_CONNECT, "bye\x1b[2J\r\nnow"})),
              10000);
        }
        return;
      default: return;
    }
  }
}

CuttingProxy::CuttingProxy(int port) : target_(port) {
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { run(); });
}

CuttingProxy::~CuttingProxy() {
  cut();
  close(wake_[0]);
  close(wake_[1]);
}

void CuttingProxy::cut(bool reset) {
  if (!thread_.joinable()) return;
  reset_ = reset;
  (void)!write(wake_[1], "x", 1);
  thread_.join();
}

void CuttingProxy::run() {
  // Waits for the client, or for cut() before it comes.
  pollfd cutFirst{wake_[0], POLLIN, 0};
  int client = -1;
  for (int waited = 0; client < 0 && waited < 20000; waited += 100) {
    if (poll(&cutFirst, 1, 0) == 1) return;
    client = listener_.accept(100);
  }
  if (client < 0) return;
  fcntl(client, F_SETFL, fcntl(client, F_GETFL) & ~O_NONBLOCK);
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(target_);
  if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(server);
    close(client);
    return;
  }
  pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // At most a minute of traffic: a test that forgets to cut still ends.
  for (int slices = 0; slices < 600; ++slices) {
    if (poll(fds, 3, 100) <= 0) continue;
    if (fds[2].revents != 0) {
      if (reset_) {
        linger abort{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      break;
    }
    char buffer[16 * 1024];
    bool ended = false;
    for (int side = 0; side < 2 && !ended; ++side) {
      if (fds[side].revents == 0) continue;
      ssize_t n = read(fds[side].fd, buffer, sizeof buffer);
      ended = n <= 0 || send(fds[1 - side].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
    }
    if (ended) break;
  }
  close(server);
  close(client);
}

}  // namespace zeptest
