// SPDX-License-Identifier: Apache-2.0
// The key and certificate zepd presents to clients. `zepd init` makes a
// self-signed pair in the state directory (server.key, private, and
// server.crt); a certificate uploaded to the card later takes its place.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace zep::zepd {

// Creates server.key and server.crt in stateDir unless both are there.
// False with the reason when that fails.
[[nodiscard]] bool ensureServerIdentity(const std::string& stateDir, std::string& reason);
// Makes a new pair in stateDir, replacing any there.
[[nodiscard]] bool createServerIdentity(const std::string& stateDir, std::string& reason);
// Removes the pair (for an init that failed); false when one stays.
[[nodiscard]] bool removeServerIdentity(const std::string& stateDir);

// A TLS 1.2+ server context with the state directory's identity; null with
// the reason when it cannot be loaded.
SSL_CTX* serverContext(const std::string& stateDir, std::string& reason);

std::string certificatePath(const std::string& stateDir);

// A card's identity as each handshake presents it: the one installed on the
// card now, read again only when it changed. zepd serve --fleet keeps one per
// open card behind one shared context.
class IdentityCache;
struct IdentityCacheFree {
  void operator()(IdentityCache* cache) const;
};
using CardIdentity = std::unique_ptr<IdentityCache, IdentityCacheFree>;
CardIdentity cardIdentity(const std::string& stateDir);
// The certificate callback's answer for this handshake: 1 to go on, 0 to fail.
int presentIdentity(IdentityCache& identity, SSL* ssl);

// A TLS 1.2+ server context of no identity of its own: `pick` presents one
// for each handshake (SSL_CTX_set_cert_cb).
SSL_CTX* sharedServerContext(int (*pick)(SSL*, void*), void* arg, std::string& reason);

}  // namespace zep::zepd
