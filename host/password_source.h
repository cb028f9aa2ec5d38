// SPDX-License-Identifier: Apache-2.0
// Passwords for scripts, from the environment or a private file, so that they
// never appear on a command line.
#pragma once

#include <string>
#include <vector>

namespace zep::host {

// What the global options on the command line ask for.
struct CredentialOptions {
  bool remote = false;    // -r
  bool user = false;      // -u
  bool password = false;  // -p
  bool typed = false;     // -i
};

// Scans the global options the way the extension does (up to the first word
// that is not an option).
CredentialOptions scanCredentialOptions(int argc, char **argv);

// The password from ZEPCTL_PASSWORD or from the first line of the file named
// by ZEPCTL_PASSWORD_FILE. Returns false with a message in `error` when the
// source is set but empty, missing, unreadable or readable by others, or when
// both are set; returns
// true with an empty password when neither is set.
bool passwordFromEnvironment(std::string &password, std::string &error);

}  // namespace zep::host
