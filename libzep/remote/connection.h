// SPDX-License-Identifier: Apache-2.0
// One TLS connection to zepd: TCP connect with a deadline, the handshake,
// verification of the card's identity, and framed requests with a deadline
// on each reply.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/openssl_ptr.h"
#include "libzep/remote/settings.h"
#include "proto/frame_stream.h"
#include "proto/messages.h"

namespace zep::remote {

struct Endpoint {
  std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
  int port = proto::kDefaultPort;
  // "host:port", "[v6]:port" for an IPv6 address; the key of its pin too.
  std::string label() const;
  bool operator==(const Endpoint&) const = default;
};

class Connection {
 public:
  // 0 and a connection in `out`, or a status whose detail errors.h keeps.
  [[nodiscard]] static int open(const Endpoint& endpoint, const Settings& settings, std::unique_ptr<Connection>& out);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] int send(std::uint16_t kind, const proto::Bytes& payload);
  // The next frame; a kError frame from the card becomes its status.
  [[nodiscard]] int receive(proto::Frame& frame);
  // send() then receive(), checking that the reply is of the request's kind.
  [[nodiscard]] int call(std::uint16_t kind, const proto::Bytes& payload, proto::Frame& reply);
  // A reply of `kind` that the card may send before the request is whole (a
  // file put refused at its header): kept when it comes while the rest is
  // sent, and handed out by the next receive().
  void expectEarlyReply(std::uint16_t kind);
  [[nodiscard]] bool hasEarlyReply() const { return early_.has_value(); }
  // Says goodbye. In revision 1 it then waits (a second at most) until the
  // card has ended the session and closed the connection; a card that
  // speaks revision 2 settles its sessions itself, so nothing is waited for.
  void bye();
  // The transport kind the card offers: asked in revision 1, in revision 2
  // the card's first frame (waited for only when it has not come yet).
  [[nodiscard]] int transportKind(int& kind);
  int revision() const { return revision_; }
  // The identity values of the login reply (revision 2): kept for this
  // connection's life; those the library does not know are dropped.
  void keepIdentity(std::vector<proto::IdentityValue> values);
  const proto::IdentityValue* identityValue(int group, int object, int index) const;
  void forgetIdentity() { identity_.clear(); }
  const Endpoint& endpoint() const { return endpoint_; }
  // Whether the card's identity was checked against its pin (neither a CA
  // file nor ZEP_INSECURE), and the file of the pins.
  [[nodiscard]] bool verifiedByPin() const { return !settings_.insecure && settings_.caFile.empty(); }
  const std::string& knownHosts() const { return settings_.knownHosts; }

 private:
  Connection(Endpoint endpoint, Settings settings, int fd);
  [[nodiscard]] int startTls();
  int verifyIdentity();
  [[nodiscard]] int ioFailure(proto::IoStatus status, const char* during);
  // The status of an error frame from the card.
  [[nodiscard]] int cardError(const proto::Frame& frame);
  // Fails when the card has closed the connection (or said why it will)
  // since the last reply, so that nothing is written to a connection that
  // is gone and the card's reason is reported.
  [[nodiscard]] int checkStillOpen();
  int lost(const std::string& why);
  // The card's first frame in revision 2; false for anything else.
  [[nodiscard]] bool takeHello(const proto::Frame& frame);
  int awaitHello();

  Endpoint endpoint_;
  Settings settings_;
  common::Fd fd_;
  common::SslCtxPtr ctx_;
  common::SslPtr ssl_;
  std::unique_ptr<proto::FrameStream> stream_;
  std::uint16_t earlyKind_ = 0;
  std::optional<proto::Frame> early_;
  int revision_ = 1;
  int helloKind_ = 0;  // 0: no hello yet
  // Something was sent (or the handshake ended) and no frame has come back
  // since: the next frame waited for ends a round trip.
  bool inFlight_ = true;
  std::vector<proto::IdentityValue> identity_;
};

}  // namespace zep::remote
