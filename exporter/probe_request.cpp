// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_request.h"

#include <cstdlib>
#include <sstream>

namespace zep::exporter {

// Carries a ProbeRequest from one process to another as lines of "key=value" text. encodeRequest()
// writes a line for each field and decodeRequest() reads them back, refusing a key it does not
// know, so a new field must be added to both.
std::string encodeRequest(const ProbeRequest &r) {
  std::string collectors;
  for (const std::string &c : r.collectors) collectors += (collectors.empty() ? "" : ",") + c;
  return std::string("transport=") + (r.transport == TransportKind::local ? "local" : "remote") + "\n" +
         "host=" + r.host + "\n" + "port=" + std::to_string(r.port) + "\n" + "user=" + r.user + "\n" +
         "password_file=" + r.passwordFile + "\n" + "collectors=" + collectors + "\n";
}

std::optional<ProbeRequest> decodeRequest(const std::string &text) {
  // A key that does not appear keeps the struct's default, such as -1 for the port.
  ProbeRequest r;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first '=' splits, so "password_file=/etc/a=b" keeps the value "/etc/a=b".
    const auto eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "transport") {
      if (value != "local" && value != "remote") return std::nullopt;
      r.transport = value == "local" ? TransportKind::local : TransportKind::remote;
    } else if (key == "host") {
      r.host = value;
    } else if (key == "port") {
      r.port = std::atoi(value.c_str());
    } else if (key == "user") {
      r.user = value;
    } else if (key == "password_file") {
      r.passwordFile = value;
    } else if (key == "collectors") {
      // "system,fans" gives two names; an empty value gives none, which again means all
      // collectors.
      std::istringstream names(value);
      std::string name;
      while (std::getline(names, name, ',')) {
        if (!name.empty()) r.collectors.push_back(name);
      }
    } else {
      return std::nullopt;
    }
  }
  return r;
}

}  // namespace zep::exporter
