// SPDX-License-Identifier: Apache-2.0
#include "host_usage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zep/zepctl_global_options.h"

namespace zep::host {
namespace {

using zep::GlobalOption;
using zep::kGlobalOptions;

// The subcommands and their options are the extension's (zepctl help
// [SUBCOMMAND]); this names only what every invocation takes.
constexpr const char kUsage[] =
    "usage: zepctl [GLOBAL OPTIONS] SUBCOMMAND [ARGS]\n"
    "       zepctl -r ADDRESS[:PORT] -u USER -p PASSWORD SUBCOMMAND [ARGS]\n"
    "       zepctl -r ADDRESS[:PORT] -i SUBCOMMAND [ARGS]\n"
    "       zepctl --help | -h | --version\n"
    "\n"
    "Global options (before the subcommand):\n";

// After the option lines.
constexpr const char kUsageEnd[] =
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

void printUsage() {
  std::fputs(kUsage, stdout);
  // The flag and its argument in a field of 13 and a blank; "-r ADDR[:PORT]"
  // overruns it by one.
  for (const GlobalOption &option : kGlobalOptions) {
    const std::string flag =
        std::string("-") + option.letter + (*option.argumentName != '\0' ? std::string(" ") + option.argumentName : "");
    std::printf("  %-13s %s\n", flag.c_str(), option.help);
  }
  std::fputs(kUsageEnd, stdout);
}

void printHostVersion() { std::puts("zepctl host " ZEPCTL_HOST_VERSION); }

}  // namespace zep::host
