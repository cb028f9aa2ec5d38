// SPDX-License-Identifier: Apache-2.0
// The card's e-mail alerts: a small SMTP client over a plain TCP socket
// (the card's mail server is on its management network; no TLS, no login).
#pragma once

#include <cstdint>
#include <string>

namespace zep::emu::smtp {

inline constexpr uint16_t kSmtpPort = 25;

struct Mail {
  std::string heloName;  // how the card names itself to the server
  std::string from;
  std::string to;
  std::string subject;
  std::string body;  // lines ended by "\n"
};

// Delivers one mail to server:port (IPv4 dotted decimal). Empty on success,
// else what went wrong, with the server's reply when it refused.
std::string send(const std::string &server, uint16_t port, const Mail &mail,
                 int timeoutSeconds = 10);

}  // namespace zep::emu::smtp
