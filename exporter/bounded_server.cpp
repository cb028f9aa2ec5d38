// SPDX-License-Identifier: Apache-2.0
#include "exporter/bounded_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zep::exporter {
namespace {

using Clock = std::chrono::steady_clock;

// How long an answer may wait for the client to take it.
constexpr std::chrono::seconds kWriteTime{5};

// The time left is worked out anew on each pass, so a poll cut short by a signal resumes with the
// remainder, not a fresh wait. Less than a whole millisecond counts as expired. True also comes
// back for a socket error or hang-up, which the caller's next read or write then reports.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// On failure ip and port keep what the caller put there. The numeric flags spare a DNS lookup,
// which no deadline here would bound.
void address(int fd, bool peer, std::string &ip, int &port) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  auto *a = reinterpret_cast<sockaddr *>(&addr);
  if ((peer ? getpeername(fd, a, &length) : getsockname(fd, a, &length)) != 0) return;
  char host[NI_MAXHOST], service[NI_MAXSERV];
  if (getnameinfo(a, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return;
  ip = host;
  port = std::atoi(service);
}

// The connection, plain or TLS, on a non-blocking socket: every wait ends
// at the request's deadline (reads) or the answer's (writes).
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(int fd, SSL *ssl) : fd_(fd), ssl_(ssl) {}
  void startRequest() {
    readDeadline_ = Clock::now() + kRequestTime;
    budget_ = kRequestBytes;
  }
  Clock::time_point readDeadline() const { return readDeadline_; }

  bool is_readable() const override {
    // Bytes OpenSSL has already decrypted no longer show on the socket, so poll alone would wait
    // for data that is in hand.
    return (ssl_ != nullptr && SSL_pending(ssl_) > 0) || waitFor(fd_, POLLIN, readDeadline_);
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, Clock::now() + kWriteTime); }

  ssize_t read(char *ptr, size_t size) override {
    if (budget_ == 0) return -1;
    // With 131072 bytes allowed and full 16384-byte reads, the eighth read empties the budget and
    // the ninth call returns -1.
    const int n = static_cast<int>(std::min({size, budget_, std::size_t{16384}}));
    for (;;) {
      const ssize_t got = ssl_ != nullptr ? SSL_read(ssl_, ptr, n) : recv(fd_, ptr, static_cast<size_t>(n), 0);
      if (got > 0) {
        budget_ -= static_cast<std::size_t>(got);
        return got;
      }
      const short wanted = wants(got, POLLIN);
      // A plain socket's orderly end is 0; a TLS stream that ends or fails is -1 either way.
      if (wanted == 0) return got == 0 && ssl_ == nullptr ? 0 : -1;
      if (!waitFor(fd_, wanted, readDeadline_)) return -1;
    }
  }

  ssize_t write(const char *ptr, size_t size) override {
    // One deadline covers all retries of this call, but each further call for the same answer
    // starts a new one.
    const auto deadline = Clock::now() + kWriteTime;
    // The cap keeps the length within an int. A short write is fine: the count returned tells the
    // caller where to go on. Retries pass the same pointer and length, as SSL_write requires.
    const int n = static_cast<int>(std::min(size, std::size_t{1} << 20));
    for (;;) {
      const ssize_t put =
          ssl_ != nullptr ? SSL_write(ssl_, ptr, n) : send(fd_, ptr, static_cast<size_t>(n), MSG_NOSIGNAL);
      if (put > 0) return put;
      const short wanted = wants(put, POLLOUT);
      if (wanted == 0 || !waitFor(fd_, wanted, deadline)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string &ip, int &port) const override { address(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string &ip, int &port) const override { address(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // The event a call that did not move bytes waits for (`plain` on a plain
  // socket); 0: it failed.
  short wants(ssize_t result, short plain) const {
    if (ssl_ == nullptr) return result < 0 && (errno == EAGAIN || errno == EINTR) ? plain : 0;
    // TLS may need the opposite direction, such as a read that must first send, so the event comes
    // from OpenSSL and not from the caller.
    switch (SSL_get_error(ssl_, static_cast<int>(result))) {
      case SSL_ERROR_WANT_READ: return POLLIN;
      case SSL_ERROR_WANT_WRITE: return POLLOUT;
      default: return 0;
    }
  }

 private:
  int fd_;
  SSL *ssl_;
  Clock::time_point readDeadline_{};
  std::size_t budget_ = kRequestBytes;
};

// Serves the connection's requests, each bounded, then closes it.
template <typename Process>
bool serveConnection(int fd, SSL *ssl, std::size_t keepAliveMax, Process process) {
  BoundedStream stream(fd, ssl);
  stream.startRequest();
  bool ok = true;
  if (ssl != nullptr) {
    // The handshake is part of the first request's time.
    for (;;) {
      const int r = SSL_accept(ssl);
      if (r == 1) break;
      const short wanted = stream.wants(r, 0);
      if (wanted == 0 || !waitFor(fd, wanted, stream.readDeadline())) {
        ok = false;
        break;
      }
    }
  }
  bool closed = false;
  for (std::size_t count = keepAliveMax; ok && !closed && count > 0; --count) {
    // The first request keeps the clock started before the handshake; each later one gets a new
    // deadline and byte budget, and its idle wait counts against them.
    if (count != keepAliveMax) stream.startRequest();
    if (!stream.is_readable()) break;
    ok = process(stream, count == 1, closed);
  }
  if (ssl != nullptr) {
    // OpenSSL forbids SSL_shutdown after a fatal error, so it is sent only when all went well.
    if (ok) SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
  return ok;
}

bool nonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

bool BoundedServer::process_and_close_socket(socket_t sock) {
  if (!nonBlocking(sock)) {
    close(sock);
    return false;
  }
  return serveConnection(sock, nullptr, keep_alive_max_count_, [this](httplib::Stream &s, bool last, bool &closed) {
    return process_request(s, last, closed, nullptr);
  });
}

bool BoundedSslServer::process_and_close_socket(socket_t sock) {
  SSL *ssl = nonBlocking(sock) ? SSL_new(ssl_context()) : nullptr;
  // SSL_set_fd leaves the descriptor's ownership here, so freeing ssl does not close the socket.
  if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
    if (ssl != nullptr) SSL_free(ssl);
    close(sock);
    return false;
  }
  return serveConnection(sock, ssl, keep_alive_max_count_, [this](httplib::Stream &s, bool last, bool &closed) {
    return process_request(s, last, closed, nullptr);
  });
}

}  // namespace zep::exporter
