// zepd: creates emulated cards, sets up their rehearsed failures and serves
// them to remote zepctl. One table row per command.
#include <sys/prctl.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "zepd/card_commands.h"
#include "zepd/image_cmd.h"
#include "zepd/log_cmd.h"
#include "zepd/remote/remote_commands.h"

namespace {

struct ZepdCommand {
  const char *name;
  int (*run)(int argc, char **argv);
  const char *summary;
  // Reads passwords (logins, a password file, the certificate's key): the
  // process is then not dumpable, so no core dump and no other user's reading
  // of its memory holds them.
  bool holdsSecrets;
};

constexpr ZepdCommand kCommands[] = {
    {"init", zep::zepd::initCommand, "create a card: [--state DIR] [--platform NAME] [--force]", true},
    {"show", zep::zepd::showCommand, "show a card's platform and firmware: [--state DIR]", false},
    {"fault", zep::zepd::faultCommand, "rehearse failures: [--state DIR] add|list|clear ...", false},
    {"log", zep::zepd::logCommand, "fill, dump or add to a card's logs", false},
    {"image", zep::zepd::imageCommand, "build or show firmware images, set a card's update pace", false},
    {"serve", zep::zepd::serveCommand, "serve a card to remote zepctl", true},
    {"user", zep::zepd::userCommand, "add or change a remote login", true},
};

int usage() {
  std::fputs("usage: zepd COMMAND [ARGS]\n", stderr);
  for (const auto &c : kCommands) std::fprintf(stderr, "  %-6s %s\n", c.name, c.summary);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  try {
    for (const auto &c : kCommands)
      if (std::strcmp(argv[1], c.name) == 0) {
        if (c.holdsSecrets) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        return c.run(argc - 1, argv + 1);
      }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "zepd: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "zepd: unknown command %s\n", argv[1]);
  return usage();
}
