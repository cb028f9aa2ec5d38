// SPDX-License-Identifier: Apache-2.0
// The card's e-mail alerts, sent with libcurl: smtp:// with STARTTLS whenever
// the server offers it, or smtps:// (TLS from the start) on the submissions
// port; the server is an IPv4 or IPv6 address. The card has no login for its
// mail server, so no AUTH is made. TLS here only keeps the mail from being
// read on the way: the card holds no trust anchor for its mail server, so the
// server's certificate is not checked.
#pragma once

#include <cstdint>
#include <string>

namespace zep::emu::smtp {

inline constexpr uint16_t kSmtpPort = 25;
inline constexpr uint16_t kSmtpsPort = 465;  // TLS from the first byte

struct Mail {
  std::string heloName;  // how the card names itself to the server
  std::string from;
  std::string to;
  std::string subject;
  std::string body;  // lines ended by "\n"
};

// Delivers one mail to server:port. Empty on success, else what went wrong,
// with the server's reply when it refused. The server gets `timeoutSeconds`
// to take the connection and to answer each step, and no more in all.
std::string send(const std::string &server, uint16_t port, const Mail &mail, int timeoutSeconds = 10);

}  // namespace zep::emu::smtp
