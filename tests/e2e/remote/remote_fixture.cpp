// SPDX-License-Identifier: Apache-2.0
#include "remote_fixture.h"

#include "proto/revision.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zeptest {

// Bases are built in the order the class lists them, so logDir is ready when its path is passed on
// here. They go in reverse, so the server part ends before its log directory is removed.
Zepd::Zepd(const Card& card, const std::vector<std::string>& extra, int port)
    : ZepdServer(card.stateDir(), logDir.file("log"), port, extra) {}

// The password travels in a file rather than as an argument. Calling this again for an existing
// name changes that entry, and a failing zepd throws, so no test goes on without its login.
void setUser(const Card& card, const std::string& name, const std::string& password, const std::string& privilege) {
  const std::string file = card.file("password-" + name);
  writeFile(file, password + "\n");
  // zepd refuses a password file that others may read.
  chmod(file.c_str(), 0600);
  Result r = card.zepd(
      {"user", "--state", card.stateDir(), "--name", name, "--privilege", privilege, "--password-file", file});
  // Removed before the status is looked at, so a failed run leaves no password behind either.
  unlink(file.c_str());
  if (r.status != 0) throw std::runtime_error("zepd user failed: " + r.out + r.err);
}

namespace {

// Expects a non-blocking socket: connect then returns at once with EINPROGRESS and poll does the
// waiting, up to timeoutMs.
bool connectWithin(int fd, const sockaddr_in& addr, int timeoutMs) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, timeoutMs) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  // A socket also turns writable when its connect has failed, so SO_ERROR has to tell success
  // from, say, a refused connection.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

RawClient::RawClient(int port, bool tls, const std::string& source, bool revision2) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd_);
      throw std::runtime_error("bind " + source);
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Non-blocking from the start: a server whose backlog is full leaves a
  // blocking connect waiting through the SYN retries, minutes on end.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  if (!connectWithin(fd_, addr, 10000)) {
    close(fd_);
    throw std::runtime_error("connect");
  }
  // A plain client has no stream_. sendBytes and closedByServer handle that, but receive and login
  // need a TLS client.
  if (!tls) return;
  ctx_ = SSL_CTX_new(TLS_client_method());
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  if (revision2 && !proto::offerRevisions(ssl_)) {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    close(fd_);
    throw std::runtime_error("offer revisions");
  }
  std::string reason;
  if (proto::handshake(ssl_, fd_, false, 10000, reason) != proto::IoStatus::ok) {
    // No destructor runs for an object whose constructor throws.
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    close(fd_);
    throw std::runtime_error("handshake: " + reason);
  }
  stream_ = std::make_unique<proto::FrameStream>(ssl_, fd_);
}

RawClient::~RawClient() {
  // The stream was built on ssl_ and fd_, so it goes before them.
  stream_.reset();
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

bool RawClient::sendBytes(const proto::Bytes& bytes) {
  // Writing to a connection the server has closed would otherwise kill the whole test process;
  // this way the send just fails.
  signal(SIGPIPE, SIG_IGN);
  if (stream_) return stream_->send(bytes, 10000) == proto::IoStatus::ok;
  return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool RawClient::send(std::uint16_t kind, const proto::Bytes& payload) {
  return sendBytes(proto::encodeFrame(kind, payload));
}

std::optional<proto::Frame> RawClient::receive(int timeoutMs) {
  proto::Received got = stream_->receive(timeoutMs);
  // A timeout and a closed connection both come back as nothing; closedByServer tells them apart.
  if (got.status != proto::IoStatus::ok) return std::nullopt;
  return got.frame;
}

int RawClient::login(const std::string& user, const std::string& password) {
  if (!send(proto::kLogin, proto::encode(proto::LoginRequest{3, user, password}))) return -1;
  auto frame = receive();
  if (!frame) return -1;
  auto reply = proto::decode<proto::LoginReply>(frame->payload);
  return reply ? reply->status : -1;
}

// Frames still queued are read and dropped until the end shows. The timeout applies to each wait,
// not to the whole call.
bool RawClient::closedByServer(int timeoutMs) {
  if (stream_) {
    for (;;) {
      proto::Received got = stream_->receive(timeoutMs);
      if (got.status == proto::IoStatus::timeout) return false;
      if (got.status != proto::IoStatus::ok) return true;
    }
  }
  pollfd p{fd_, POLLIN, 0};
  while (poll(&p, 1, timeoutMs) > 0) {
    char buf[256];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return true;
  }
  return false;
}

}  // namespace zeptest
