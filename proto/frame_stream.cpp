// SPDX-License-Identifier: Apache-2.0
#include "proto/frame_stream.h"

#include <openssl/err.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "proto/socket_bio.h"

namespace zep::proto {
namespace {

// A peer that closes the connection while we write must not kill the
// process with SIGPIPE: on a plain socket BIO the signal is held back for the
// write and a pending one is taken off again. A process that ignores SIGPIPE
// (zepd), or a connection on the quiet socket BIO, needs none of that.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to the calling thread, so the guard must be destroyed on the thread that
    // made it.
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec zero{0, 0};
    // The zero timeout takes a pending SIGPIPE without waiting. This has to come before the old
    // mask returns, or the signal would be delivered at that moment.
    while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t saved_;
};

bool sigpipeIgnored() {
  struct sigaction current {};
  return sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Empties the calling thread's OpenSSL error queue, oldest first, into one text joined by "; ".
// Whoever still needs a queued code must look at it before this runs.
std::string takeSslErrors() {
  std::string text;
  char line[256];
  while (unsigned long code = ERR_get_error()) {
    ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

// OpenSSL reports a peer that closed the socket without a close_notify as
// a TLS error; to us it is a closed connection like any other.
bool closedWithoutNotify() {
  // Peeking leaves the error queued for takeSslErrors().
  unsigned long code = ERR_peek_last_error();
  return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

// Here ok means only that poll() reported something, possibly a hangup or error, which the
// caller's repeated SSL call then meets. An interrupted poll goes round again with the time that
// is left, and a timeout of 0 returns without polling.
IoStatus pollFd(int fd, short events, int timeoutMs, const std::atomic<int>* stop) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    if (stop != nullptr && stop->load()) return IoStatus::interrupted;
    int left = msLeft(deadline);
    if (left <= 0) return IoStatus::timeout;
    // Short slices while a stop flag is watched, so a signal is seen soon.
    int slice = stop != nullptr && left > 200 ? 200 : left;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, slice);
    if (n > 0) return IoStatus::ok;
    if (n < 0 && errno != EINTR) return IoStatus::closed;
  }
}

}  // namespace

// The steady clock keeps deadlines unaffected by changes of the system time.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int msLeft(std::int64_t deadlineMs) {
  std::int64_t left = deadlineMs - nowMs();
  return left < 0 ? 0 : static_cast<int>(left);
}

FrameStream::FrameStream(SSL* ssl, int fd)
    : ssl_(ssl), fd_(fd), holdSigpipe_(!writesQuietly(ssl) && !sigpipeIgnored()) {}

void FrameStream::noteTlsError() {
  std::string errors = takeSslErrors();
  if (!errors.empty()) tlsReason_ = errors;
}

// Turns a failed SSL call into a status; ok means the socket is ready and the same call should be
// repeated.
IoStatus FrameStream::waitFor(int sslError, int timeoutMs, const std::atomic<int>* stop) {
  if (sslError == SSL_ERROR_WANT_READ) return pollFd(fd_, POLLIN, timeoutMs, stop);
  if (sslError == SSL_ERROR_WANT_WRITE) return pollFd(fd_, POLLOUT, timeoutMs, stop);
  if (sslError == SSL_ERROR_ZERO_RETURN) return IoStatus::closed;
  // Must be worked out before noteTlsError(), which empties the queue that closedWithoutNotify()
  // looks at.
  const bool closed = sslError == SSL_ERROR_SYSCALL || closedWithoutNotify();
  noteTlsError();
  return closed ? IoStatus::closed : IoStatus::tls;
}

// One deadline covers the whole buffer, however many writes it takes. After a failure the peer may
// already have part of the frame.
IoStatus FrameStream::send(std::span<const std::uint8_t> bytes, int timeoutMs) {
  std::optional<SigpipeGuard> guard;
  if (holdSigpipe_) guard.emplace();
  const std::int64_t deadline = nowMs() + timeoutMs;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // SSL_get_error() also consults the thread's error queue, so a leftover error would make a
    // plain wait look like a failure.
    ERR_clear_error();
    int n = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // sent is unchanged after a wait, so SSL_write is repeated with the same pointer and length,
    // as OpenSSL expects by default.
    IoStatus status = waitFor(SSL_get_error(ssl_, n), msLeft(deadline), nullptr);
    if (status != IoStatus::ok) return status;
  }
  return IoStatus::ok;
}

Received FrameStream::receive(int timeoutMs, const std::atomic<int>* stop) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  std::uint8_t buffer[16 * 1024];
  for (;;) {
    // The decoder is asked first because an earlier read may have brought more than one frame. A
    // partial frame stays in it across a timeout, so a later call carries on from there.
    if (auto frame = decoder_.next()) return {IoStatus::ok, std::move(*frame)};
    if (decoder_.error() != FrameError::none) return {IoStatus::badFrame, {}};
    ERR_clear_error();
    int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed({buffer, static_cast<std::size_t>(n)});
      continue;
    }
    IoStatus status = waitFor(SSL_get_error(ssl_, n), msLeft(deadline), stop);
    if (status != IoStatus::ok) return {status, {}};
  }
}

// Repeats the handshake step until it completes, fails or runs out of time. reason is written only
// when the SSL call itself fails; a timeout, a stop or a poll failure leaves it as it was.
IoStatus handshake(SSL* ssl, int fd, bool server, int timeoutMs, std::string& reason, const std::atomic<int>* stop) {
  const std::int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    ERR_clear_error();
    int n = server ? SSL_accept(ssl) : SSL_connect(ssl);
    if (n == 1) return IoStatus::ok;
    int error = SSL_get_error(ssl, n);
    IoStatus status;
    if (error == SSL_ERROR_WANT_READ) {
      status = pollFd(fd, POLLIN, msLeft(deadline), stop);
    } else if (error == SSL_ERROR_WANT_WRITE) {
      status = pollFd(fd, POLLOUT, msLeft(deadline), stop);
    } else {
      // Decided before takeSslErrors() removes the error it depends on.
      const bool closed = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN || closedWithoutNotify();
      reason = takeSslErrors();
      if (reason.empty()) reason = closed ? "connection closed during the handshake" : "handshake failed";
      return closed ? IoStatus::closed : IoStatus::tls;
    }
    if (status != IoStatus::ok) return status;
  }
}

}  // namespace zep::proto
