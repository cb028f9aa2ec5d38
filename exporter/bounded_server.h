// SPDX-License-Identifier: Apache-2.0
// cpp-httplib's servers with a bound on what one request may cost to read:
// its bytes and its time, from its first byte's wait to its last. The
// library bounds each read's wait and each header line alone, so a client
// that trickles a byte a second, or sends headers without end, would hold a
// thread for hours or grow the exporter by 100 MB a second.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace zep::exporter {

// What one request may take to arrive: its line, headers and body.
inline constexpr std::size_t kRequestBytes = 128 * 1024;
inline constexpr std::chrono::milliseconds kRequestTime{1000};

class BoundedServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

class BoundedSslServer : public httplib::SSLServer {
 public:
  using httplib::SSLServer::SSLServer;

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace zep::exporter
