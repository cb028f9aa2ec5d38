// SPDX-License-Identifier: Apache-2.0
// Servers of the test's own, for what zepd cannot be made to do: a card
// that goes away at a chosen point of the conversation, and a proxy to zepd
// whose connection the test cuts. Each serves one connection on 127.0.0.1
// and a port the kernel picks, on a thread joined when the object goes.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <thread>

#include "support/process.h"

namespace zeptest {

// A listening socket on 127.0.0.1.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The next connection, or -1 when none comes within the deadline.
  int accept(int timeoutMs = 20000);
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Where a VanishingCard closes the connection.
enum class GoAway {
  atConnect,           // before a byte of TLS
  afterClientHello,    // in the middle of the handshake
  afterHandshake,      // before any request
  afterLogin,          // once the login is answered
  afterPlatformQuery,  // once the platform type (Korva 3) is answered
  withReason,          // at the command, after an error frame whose reason
                       // holds control characters
  afterGoodbye,        // never on its own: a whole invocation is answered
                       // (the command with kFakeReply), the goodbye closes
};

inline constexpr const char* kFakeReply = "answered by a card of the first revision\n";

// A card with `card`'s certificate that answers like zepd of the protocol's
// first revision (kind 3, every login accepted) until `stage`, then closes
// the connection without a TLS close_notify.
class VanishingCard {
 public:
  VanishingCard(const Card& card, GoAway stage);
  ~VanishingCard();
  VanishingCard(const VanishingCard&) = delete;
  VanishingCard& operator=(const VanishingCard&) = delete;
  std::string address() const { return listener_.address(); }

 private:
  void serve(int fd);
  void converse(SSL* ssl, int fd);
  Listener listener_;
  GoAway stage_;
  SSL_CTX* ctx_ = nullptr;
  std::thread thread_;
};

// Forwards one connection to zepd on 127.0.0.1:`port` until cut().
class CuttingProxy {
 public:
  explicit CuttingProxy(int port);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;
  std::string address() const { return listener_.address(); }
  // Closes both sides at once, without a TLS word to either, and returns
  // once they are closed; `reset`: the client gets a TCP reset, not a FIN.
  void cut(bool reset = false);

 private:
  void run();
  Listener listener_;
  int target_;
  int wake_[2] = {-1, -1};
  bool reset_ = false;
  std::thread thread_;
};

}  // namespace zeptest
