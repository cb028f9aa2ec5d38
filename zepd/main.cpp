// SPDX-License-Identifier: Apache-2.0
// zepd: creates emulated cards, sets up their rehearsed failures and serves
// them to remote zepctl. One table row per command.
#include <sys/prctl.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "zepd/card_commands.h"
#include "zepd/fleet/fleet_commands.h"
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
    {"clock", zep::zepd::clockCommand, "move a card's time: [--state DIR] show|advance|set|reset", false},
    {"sensor", zep::zepd::sensorCommand, "shape a card's sensors: [--state DIR] show|load|fan|clear", false},
    {"log", zep::zepd::logCommand, "fill, dump or add to a card's logs", false},
    {"image", zep::zepd::imageCommand, "build or show firmware images, set a card's update pace", false},
    {"serve", zep::zepd::serveCommand, "serve a card to remote zepctl", true},
    {"user", zep::zepd::userCommand, "add or change a remote login", true},
    {"fleet", zep::zepd::fleet::fleetCommand, "many cards at once: init|stop|start|reset|fault|slow|drop|status", true},
};

void listCommands(std::FILE *to) {
  std::fputs("usage: zepd COMMAND [ARGS]\n", to);
  for (const auto &c : kCommands) std::fprintf(to, "  %-7s %s\n", c.name, c.summary);
  std::fputs("  zepd COMMAND --help shows a command's usage; zepd --version its version\n", to);
}

int usage() {
  listCommands(stderr);
  return 2;
}

const ZepdCommand *findCommand(const char *name) {
  for (const auto &c : kCommands)
    if (std::strcmp(name, c.name) == 0) return &c;
  return nullptr;
}

int run(const ZepdCommand &c, int argc, char **argv) {
  if (c.holdsSecrets) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return c.run(argc, argv);
}

int answered(int status) { return std::fflush(stdout) == 0 && status == 0 ? 0 : 1; }

// zepd help, zepd --help: the commands; zepd help COMMAND: its usage.
int help(int argc, char **argv) {
  if (argc < 3) {
    listCommands(stdout);
    return answered(0);
  }
  const ZepdCommand *c = findCommand(argv[2]);
  if (c == nullptr) {
    std::fprintf(stderr, "zepd: unknown command %s\n", argv[2]);
    return usage();
  }
  char helpWord[] = "--help";
  char *words[] = {argv[2], helpWord, nullptr};
  return run(*c, 2, words);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  try {
    const std::string_view first = argv[1];
    if (first == "help" || first == "--help") return help(argc, argv);
    if (first == "--version") {
      std::puts("zepd " ZEPD_VERSION);
      return answered(0);
    }
    if (const ZepdCommand *c = findCommand(argv[1])) return run(*c, argc - 1, argv + 1);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "zepd: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "zepd: unknown command %s\n", argv[1]);
  return usage();
}
