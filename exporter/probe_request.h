// SPDX-License-Identifier: Apache-2.0
// What the exporter asks a probe child to do, as lines "key=value" on the
// child's standard input. The password never travels: the child reads the
// module's password file itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zep::exporter {

enum class TransportKind { remote, local };

struct ProbeRequest {
  TransportKind transport = TransportKind::remote;
  std::string host;  // remote: a host name or address ("[v6]" bracketed)
  int port = -1;     // remote: -1 for the card's default
  std::string user;
  std::string passwordFile;
  std::vector<std::string> collectors;  // empty: all
};

std::string encodeRequest(const ProbeRequest &request);
std::optional<ProbeRequest> decodeRequest(const std::string &text);

}  // namespace zep::exporter
