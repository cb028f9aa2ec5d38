// SPDX-License-Identifier: Apache-2.0
// Turning a connection away with a reason the client can show: the TLS
// handshake, one error frame, an orderly close. All of it within a short
// deadline, so a refused client that stalls costs little.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <string>

namespace zep::zepd {

// Answers the connection on `fd` with an error frame of `status` and
// `text`, then closes fd; gives up at once when the server stops.
void refuseConnection(SSL_CTX* tls, int fd, int status, const std::string& text, int withinMs,
                      const std::atomic<int>* stop);

}  // namespace zep::zepd
