// SPDX-License-Identifier: Apache-2.0
// A card served by `zepd serve` on a free loopback port for the length of
// a test, and a bare protocol client to send it what zepctl never would.
#pragma once

#include <openssl/ssl.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/frame_stream.h"
#include "proto/messages.h"
#include "support/process.h"
#include "support/zepd_server.h"

namespace zeptest {

namespace proto = zep::proto;

// zepd serve on 127.0.0.1 and a port the kernel picks; stopped with SIGTERM
// when the object goes.
// The log directory comes first, so it exists before zepd starts.
struct ZepdLogDir {
  TempDir logDir;
};

class Zepd : private ZepdLogDir, public ZepdServer {
 public:
  // port 0: one the kernel picks.
  explicit Zepd(const Card& card, const std::vector<std::string>& extra = {}, int port = 0);
};

// Adds or changes a login entry of the card.
void setUser(const Card& card, const std::string& name, const std::string& password, const std::string& privilege);

// A TLS connection that speaks frames; it trusts any certificate. The
// connection comes from `source` (any 127.x.y.z) when one is given, so a
// test can play several client addresses. It speaks the protocol's first
// revision unless `revision2` offers the second in the handshake.
class RawClient {
 public:
  explicit RawClient(int port, bool tls = true, const std::string& source = "", bool revision2 = false);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool sendBytes(const proto::Bytes& bytes);
  bool send(std::uint16_t kind, const proto::Bytes& payload = {});
  // The next frame, or nothing when the server closed the connection.
  std::optional<proto::Frame> receive(int timeoutMs = 10000);
  // Logs in; the reply's status.
  int login(const std::string& user, const std::string& password);
  // True when the server has closed the connection.
  bool closedByServer(int timeoutMs = 10000);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::unique_ptr<proto::FrameStream> stream_;
};

}  // namespace zeptest
