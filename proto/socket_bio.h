// SPDX-License-Identifier: Apache-2.0
// A socket BIO for TLS whose writes never raise SIGPIPE: a peer that has
// closed the connection makes a write fail with EPIPE instead of killing the
// process. The controller library runs inside a host process whose signal
// dispositions are not ours to change, so every byte it writes to a socket
// goes through this BIO.
#pragma once

#include <openssl/ssl.h>

namespace zep::proto {

// Makes `fd` (not owned) the read and write BIO of `ssl`; false when OpenSSL
// cannot set it up.
[[nodiscard]] bool attachQuietSocket(SSL* ssl, int fd);

// True when `ssl` writes through attachQuietSocket's BIO.
[[nodiscard]] bool writesQuietly(const SSL* ssl);

}  // namespace zep::proto
