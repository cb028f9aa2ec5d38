// SPDX-License-Identifier: Apache-2.0
// --web.config.file: TLS and basic authentication for the exporter's own
// endpoint, read once at start.
//
//   tls_server_config:
//     cert_file: /etc/zep/exporter.crt
//     key_file: /etc/zep/exporter.key
//   basic_auth:
//     user: prometheus
//     password_file: /etc/zep/exporter-web.pass
#pragma once

#include <optional>
#include <string>

namespace zep::exporter {

struct WebConfig {
  std::string certFile, keyFile;  // both or neither
  std::string user;               // empty: no authentication
  std::string password;           // read from the password file
};

std::optional<WebConfig> loadWebConfig(const std::string &path, std::string &error);

// Whether an Authorization header's value names the configured user and
// password; the comparison takes the same time wherever they differ.
bool authorised(const WebConfig &web, const std::string &header);

}  // namespace zep::exporter
