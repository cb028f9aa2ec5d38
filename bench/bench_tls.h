// SPDX-License-Identifier: Apache-2.0
// A verified TLS client connection to zepd on loopback, for the floor
// program and the load generator: TCP connect, handshake against the card's
// certificate file, and framed request/reply through the protocol library.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/openssl_ptr.h"
#include "proto/frame_stream.h"
#include "proto/messages.h"

namespace zep::bench {

using TlsContext = common::SslCtxPtr;

// A client context that trusts exactly `certificateFile` and checks that it
// names 127.0.0.1.
TlsContext clientContext(const std::string &certificateFile);

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  // False (and `error` set) when the connection or the handshake fails.
  bool connect(SSL_CTX *ctx, int port, std::string &error);
  // Sends one request frame and waits for its reply frame.
  bool call(std::uint16_t kind, const proto::Bytes &payload, proto::Frame &reply, std::string &error);
  void bye();

 private:
  int fd_ = -1;
  SSL *ssl_ = nullptr;
  std::unique_ptr<proto::FrameStream> stream_;
};

}  // namespace zep::bench
