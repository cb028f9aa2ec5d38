// What the remote transport takes from the environment of the invocation.
#pragma once

#include <string>

namespace zep::remote {

struct Settings {
  int connectTimeoutMs = 5000;   // ZEP_CONNECT_TIMEOUT, seconds
  int replyTimeoutMs = 30000;    // ZEP_REPLY_TIMEOUT, seconds
  std::string caFile;            // ZEP_CA_FILE: verify the card against this CA
  bool insecure = false;         // ZEP_INSECURE=1: no verification at all
  std::string knownHosts;        // ~/.config/zep/known_hosts
};

Settings settingsFromEnvironment();

}  // namespace zep::remote
