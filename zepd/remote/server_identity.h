// SPDX-License-Identifier: Apache-2.0
// The key and certificate zepd presents to clients. `zepd init` makes a
// self-signed pair in the state directory (server.key, private, and
// server.crt); a certificate uploaded to the card later takes its place.
#pragma once

#include <openssl/ssl.h>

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

}  // namespace zep::zepd
