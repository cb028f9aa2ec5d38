// SPDX-License-Identifier: Apache-2.0
// Frames over an established TLS connection, with a deadline on every wait.
// Shared by the controller library's remote transport and zepd; the socket
// is non-blocking and the stream polls it.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "proto/frame.h"

namespace zep::proto {

enum class IoStatus { ok, timeout, closed, tls, badFrame, interrupted };

struct Received {
  IoStatus status = IoStatus::ok;
  Frame frame;
};

class FrameStream {
 public:
  // Does not take ownership of ssl or fd.
  FrameStream(SSL* ssl, int fd);

  [[nodiscard]] IoStatus send(std::span<const std::uint8_t> bytes, int timeoutMs);
  // Waits for the next frame. `stop`, when given, is polled between waits
  // and makes the call give up with IoStatus::interrupted.
  Received receive(int timeoutMs, const std::atomic<int>* stop = nullptr);
  // What the peer has sent already, without waiting: a frame, closed, or
  // timeout when no whole frame is in (a part of one stays for later).
  Received receivePending() { return receive(0); }
  FrameError frameError() const { return decoder_.error(); }
  // OpenSSL's text for the last TLS failure, for logs and error texts.
  const std::string& tlsReason() const { return tlsReason_; }

 private:
  // Waits until the socket is ready for what OpenSSL asked for.
  [[nodiscard]] IoStatus waitFor(int sslError, int timeoutMs, const std::atomic<int>* stop);
  void noteTlsError();
  SSL* ssl_;
  int fd_;
  bool holdSigpipe_;  // false on the quiet socket BIO or when SIGPIPE is ignored
  FrameDecoder decoder_;
  std::string tlsReason_;
};

// Drives SSL_connect or SSL_accept on a non-blocking socket until it is
// done; `stop`, when given, ends the wait as in receive().
[[nodiscard]] IoStatus handshake(SSL* ssl, int fd, bool server, int timeoutMs, std::string& reason,
                                 const std::atomic<int>* stop = nullptr);

// The milliseconds left until an absolute steady-clock deadline.
[[nodiscard]] int msLeft(std::int64_t deadlineMs);
std::int64_t nowMs();

}  // namespace zep::proto
