// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/refusal.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/openssl_ptr.h"
#include "proto/frame_stream.h"
#include "proto/messages.h"

namespace zep::zepd {
namespace {

// Reads and drops what the client sent until it closes or time is up: the
// request it sent before reading our answer is taken in, so the close does
// not reset the connection under the answer.
void drain(int fd, std::int64_t deadline, const std::atomic<int>* stop) {
  char sink[4096];
  for (;;) {
    if (stop != nullptr && stop->load()) return;
    const int left = proto::msLeft(deadline);
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, left > 200 ? 200 : left);
    if (n < 0 && errno != EINTR) return;
    if (n <= 0) continue;
    const ssize_t got = recv(fd, sink, sizeof sink, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace

void refuseConnection(SSL_CTX* tls, int fd, int status, const std::string& text, int withinMs,
                      const std::atomic<int>* stop) {
  const std::int64_t deadline = proto::nowMs() + withinMs;
  common::SslPtr ssl(SSL_new(tls));
  std::string reason;
  if (ssl && SSL_set_fd(ssl.get(), fd) == 1 &&
      proto::handshake(ssl.get(), fd, true, proto::msLeft(deadline), reason, stop) == proto::IoStatus::ok) {
    proto::FrameStream stream(ssl.get(), fd);
    const proto::Bytes frame = proto::encodeFrame(proto::kError, proto::encode(proto::ErrorReply{status, text}));
    if (stream.send(frame, proto::msLeft(deadline)) == proto::IoStatus::ok) {
      SSL_shutdown(ssl.get());
      shutdown(fd, SHUT_WR);
      drain(fd, deadline, stop);
    }
  }
  ssl.reset();
  close(fd);
}

}  // namespace zep::zepd
