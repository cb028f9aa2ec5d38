// SPDX-License-Identifier: Apache-2.0
#include "host_usage.h"

#include <cstdio>
#include <cstring>

namespace zep::host {
namespace {

// The subcommands and their options are the extension's (zepctl help
// [SUBCOMMAND]); this names only what every invocation takes.
constexpr const char kUsage[] =
    "usage: zepctl [GLOBAL OPTIONS] SUBCOMMAND [ARGS]\n"
    "       zepctl -r ADDRESS[:PORT] -u USER -p PASSWORD SUBCOMMAND [ARGS]\n"
    "       zepctl -r ADDRESS[:PORT] -i SUBCOMMAND [ARGS]\n"
    "       zepctl --help | -h | --version\n"
    "\n"
    "Global options (before the subcommand):\n"
    "  -v MASK       levels shown on standard output, 0-7: 1 output, 2 errors, 4 notes (default 3)\n"
    "  -l MASK       levels written to the debug log, 0-7 (default 0: none)\n"
    "  -L FILE       the debug log file (default zepctl.log)\n"
    "  -t VALUE      transport time-out, hexadecimal\n"
    "  -r ADDR[:PORT] a remote card (port 5869 by default; an IPv6 address in brackets)\n"
    "  -u USER       the remote user name\n"
    "  -p PASSWORD   the remote password\n"
    "  -i            user name and password typed at the terminal\n"
    "  -S            passed on to the controller library\n"
    "  -d            accepted and ignored\n"
    "  -b            ends the invocation at once with status 255\n"
    "\n"
    "With -r and -u but neither -p nor -i, the password comes from the private file named by\n"
    "ZEPCTL_PASSWORD_FILE, or from ZEPCTL_PASSWORD.\n"
    "\n"
    "zepctl help              lists the subcommands the card offers\n"
    "zepctl help SUBCOMMAND   shows one subcommand's usage\n"
    "zepctl version           shows the extension's version\n";

}  // namespace

HostAnswer hostAnswerFor(int argc, char **argv) {
  if (argc < 2) return HostAnswer::None;
  const char *first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) return HostAnswer::Help;
  if (std::strcmp(first, "--version") == 0) return HostAnswer::Version;
  return HostAnswer::None;
}

void printUsage() { std::fputs(kUsage, stdout); }

void printHostVersion() { std::puts("zepctl host " ZEPCTL_HOST_VERSION); }

}  // namespace zep::host
