// SPDX-License-Identifier: Apache-2.0
// What the remote transport takes from the environment of the invocation.
#pragma once

#include <string>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace zep::remote {

struct Settings {
  int connectTimeoutMs = 5000;  // ZEP_CONNECT_TIMEOUT, seconds
  int replyTimeoutMs = 30000;   // ZEP_REPLY_TIMEOUT, seconds
  std::string caFile;           // ZEP_CA_FILE: verify the card against this CA
  std::string caPem;            // the file's text, read once when the settings are taken
  bool insecure = false;        // ZEP_INSECURE=1: no verification at all
  std::string knownHosts;       // ~/.config/zep/known_hosts
};

// Fills `out` from the environment: 0, or ZEP_ST_BAD_ARGUMENT with a text
// (errorText) naming the variable when one is set to something unusable: a
// time-out that is not a number of seconds from 0.001 to 86400, an empty
// ZEP_CA_FILE or one that holds no PEM certificate, a ZEP_INSECURE other
// than 0 or 1. A bad setting is never replaced by its default.
[[nodiscard]] int settingsFromEnvironment(Settings& out);

// Adds the PEM certificates of `pem` to `store`; how many were added.
[[nodiscard]] int addPemCertificates(const std::string& pem, x509_store_st* store);

}  // namespace zep::remote
