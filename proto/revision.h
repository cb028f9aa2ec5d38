// SPDX-License-Identifier: Apache-2.0
// Protocol revisions, agreed inside the TLS handshake (ALPN) so that the
// choice costs no round trip of its own. Revision 1 is the protocol of a
// peer that names none. Revision 2 changes three things:
//   - the server's first frame after the handshake is kHello (transport
//     kind), so a client logs in without asking first;
//   - the login reply is LoginReplyV2, carrying the card's identity values
//     (the objects that platform detection reads);
//   - the client does not wait for the connection to close after kBye.
// A client offers both; a server that knows revision 2 picks it, one that
// does not ignores the offer and the client speaks revision 1.
#pragma once

#include <openssl/ssl.h>

namespace zep::proto {

inline constexpr int kRevision1 = 1;
inline constexpr int kRevision2 = 2;

// Client: offers every revision this side speaks.
[[nodiscard]] bool offerRevisions(SSL* ssl);
// Server: picks the newest revision both speak during the handshake.
void acceptRevisions(SSL_CTX* ctx);
// After the handshake: the revision agreed on (kRevision1 when none was).
[[nodiscard]] int agreedRevision(const SSL* ssl);

}  // namespace zep::proto
