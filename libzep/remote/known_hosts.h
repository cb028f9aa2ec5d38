// SPDX-License-Identifier: Apache-2.0
// Certificates pinned on first use, one line per card:
//   <host>:<port> sha256:<64 hex digits>
// Lines starting with '#' and blank lines are ignored.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace zep::remote {

enum class Pin { matched, added, changed, unsaved };

struct PinCheck {
  Pin result = Pin::unsaved;
  std::string pinned;  // the fingerprint on file when it differs
};

std::string fingerprintOf(X509* certificate);

// Compares the card's fingerprint with the one on file, and pins it when
// the card is new (creating the file and its folder, private to the user).
// unsaved: the file could not be read or the pin not written, so the card's
// identity cannot be kept for the next connection.
PinCheck checkPin(const std::string& path, const std::string& hostPort, const std::string& fingerprint);

// Makes `fingerprint` the pin of `hostPort`: its lines are replaced by one
// (the file is rewritten whole, private to the user, through the safe file
// routine). False when the file cannot be read or written.
[[nodiscard]] bool replacePin(const std::string& path, const std::string& hostPort, const std::string& fingerprint);

// The fingerprint of the first certificate in `data` (PEM, or DER); "" when
// it holds none.
std::string fingerprintOfData(const std::string& data);

}  // namespace zep::remote
