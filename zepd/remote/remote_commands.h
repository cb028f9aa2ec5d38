// zepd's subcommands for remote access, called from zepd's main with the
// words after the subcommand name (argv[0] is the subcommand).
#pragma once

#include <string>

namespace zep::zepd {

// zepd serve --state DIR [--listen ADDR:PORT] [--port-file F]
//            [--lockout-failures N] [--lockout-seconds S] [--idle-timeout S]
int serveCommand(int argc, char** argv);

// zepd user --state DIR --name NAME [--privilege MASK] [--password-file F]
// Adds or changes a login entry; the password is typed when no file is given.
int userCommand(int argc, char** argv);

// What `zepd init` does for remote access once the card exists: the
// server's key and certificate, the transport kind offered to remote
// clients when --transport-kind overrides the platform's, and root's
// password, from the file given with --admin-password-file or typed at a
// terminal. Without either, root gets no password (there is no default
// one) and a note says how to set one later. 0, 1 after a message on
// standard error, or 2 for a bad transport kind.
int initRemoteAccess(const std::string& stateDir, const std::string& adminPasswordFile,
                     const std::string& transportKind);

// The transport kind the card offers remote clients: the one set at init,
// else its platform's.
int offeredTransportKind(const std::string& stateDir, int platformKind);

}  // namespace zep::zepd
