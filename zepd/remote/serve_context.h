// SPDX-License-Identifier: Apache-2.0
// What every connection of `zepd serve` shares: the card, its users, the
// login guard and the session table.
#pragma once

#include <openssl/ssl.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <string>

#include "zepd/remote/admission.h"
#include "zepd/remote/card_port.h"
#include "zepd/remote/login_guard.h"
#include "zepd/remote/network_shape.h"
#include "zepd/remote/session_endings.h"
#include "zepd/remote/sessions.h"
#include "zepd/remote/user_directory.h"

namespace zep::zepd {

struct ServeSettings {
  int lockoutFailures = 5;
  int lockoutSeconds = 60;
  int handshakeMs = 10000;
  int loginMs = 5000;    // from the accept to a login that succeeded, handshake included
  int refusalMs = 2000;  // for the whole answer to a client turned away
  int replyMs = 30000;
  int idleMs = 600000;      // a connection with no request for this long is closed
  int transferMs = 300000;  // a file put or get, header to end, takes no longer
  std::size_t maxUpload = 64u << 20;
  AdmissionLimits admission;
};

struct ServeContext {
  ServeContext(CardPort& c, UserDirectory& u, SSL_CTX* t, const ServeSettings& s, SessionTable::Publisher publish,
               SessionTable::Sync sync = nullptr)
      : card(c),
        users(u),
        tls(t),
        settings(s),
        ownGuard(s.lockoutFailures, s.lockoutSeconds),
        guard(ownGuard),
        sessions(std::move(publish), std::move(sync)),
        admission(s.admission) {}
  // With the login guard of many cards (zepd serve --fleet): failures at any
  // of them count together, and a card's lockouts outlast its closing.
  ServeContext(CardPort& c, UserDirectory& u, SSL_CTX* t, const ServeSettings& s, LoginGuard& sharedGuard,
               SessionTable::Publisher publish, SessionTable::Sync sync)
      : card(c),
        users(u),
        tls(t),
        settings(s),
        ownGuard(1, 1),
        guard(sharedGuard),
        sessions(std::move(publish), std::move(sync)),
        admission(s.admission) {}

  CardPort& card;  // safe for many connections at once
  UserDirectory& users;
  SSL_CTX* tls;
  ServeSettings settings;
  LoginGuard ownGuard;
  LoginGuard& guard;  // ownGuard, or the fleet's
  SessionTable sessions;
  SessionEndings endings;  // of the sessions in `sessions`
  Admission admission;
  std::atomic<int> stop{0};             // set by SIGTERM: finish the request in hand, then close
  const NetworkShape* shape = nullptr;  // a rehearsed network, when one is set
};

// Serves one accepted connection until the peer leaves, misbehaves, does
// not log in by the ticket's deadline, loses its place or the server stops.
// Closes fd.
void serveConnection(ServeContext& context, int fd, const std::string& peer, Ticket& ticket);

}  // namespace zep::zepd
