// SPDX-License-Identifier: Apache-2.0
// What the host answers itself, before the extension sees the command line:
// --help (and -h, which the extension's options leave free) and --version
// as the first word.
#pragma once

namespace zep::host {

enum class HostAnswer { None, Help, Version };

// What the first word asks the host for.
HostAnswer hostAnswerFor(int argc, char **argv);

// The short usage: the global options and where the subcommands are listed.
void printUsage();

// The host's own version line (the extension's follows from its `version`).
void printHostVersion();

}  // namespace zep::host
