// SPDX-License-Identifier: Apache-2.0
// zepd's subcommands for remote access, called from zepd's main with the
// words after the subcommand name (argv[0] is the subcommand).
#pragma once

#include <string>

namespace zep::zepd {

// zepd serve --state DIR [--listen ADDR:PORT] [--port-file F]
//            [--lockout-failures N] [--lockout-seconds S] [--idle-timeout S]
[[nodiscard]] int serveCommand(int argc, char** argv);

// zepd user --state DIR --name NAME [--privilege MASK] [--password-file F]
// Adds or changes a login entry; the password is typed when no file is given.
[[nodiscard]] int userCommand(int argc, char** argv);

class Secret;

// What `zepd init` does for remote access once the card exists: a new key
// and certificate for the server, the transport kind offered to remote
// clients when `transportKind` ("3" or "4", checked by the caller)
// overrides the platform's, and root's password when one is given (there
// is no default one). False with the reason in `error`.
[[nodiscard]] bool initRemoteAccess(const std::string& stateDir, const std::string& transportKind, Secret* rootPassword,
                                    std::string& error);

// The transport kind the card offers remote clients: the one set at init,
// else its platform's.
[[nodiscard]] int offeredTransportKind(const std::string& stateDir, int platformKind);

}  // namespace zep::zepd
