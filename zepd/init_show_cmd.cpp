// SPDX-License-Identifier: Apache-2.0
// zepd init and zepd show.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/state_files.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"
#include "zepd/remote/passwords.h"
#include "zepd/remote/remote_commands.h"
#include "zepd/remote/server_identity.h"

namespace zep::zepd {

namespace {

constexpr char kInitUsage[] =
    "usage: zepd init [--state DIR] [--platform NAME] [--force] [--admin-password-file FILE]\n"
    "                 [--transport-kind 3|4]\n";
constexpr char kShowUsage[] = "usage: zepd show [--state DIR]\n";

int usage(const char *command, const std::string &problem, const char *text) {
  std::fprintf(stderr, "zepd %s: %s\n%s", command, problem.c_str(), text);
  return 2;
}

std::string platformNames() {
  std::string names;
  for (const auto &p : emu::platformProfiles()) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return names;
}

}  // namespace

namespace {

int initFailure(const std::string &problem) {
  std::fprintf(stderr, "zepd init: %s\n", problem.c_str());
  return 1;
}

bool pathExists(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Takes back what a failed init made: the card, the key and certificate,
// and the directory when it was made for it.
void undoInit(const std::string &stateDir, bool directoryWasThere) {
  // Undoing is best effort: whatever cannot be removed stays for the user.
  (void)emu::Card::remove(stateDir);
  (void)removeServerIdentity(stateDir);
  if (!directoryWasThere) ::rmdir(stateDir.c_str());
}

}  // namespace

// Every input is checked, and root's password read, before anything is
// made; what a later step fails on is removed again, so a failed init
// leaves no card behind and can be run again as it was.
int initCommand(int argc, char **argv) {
  std::string error;
  auto line =
      scanCommandLine(argc, argv, {"--platform", "--admin-password-file", "--transport-kind"}, {"--force"}, error);
  if (!line) return usage("init", error, kInitUsage);
  if (line->help) return answerHelp(kInitUsage);
  if (!line->positional.empty()) return usage("init", "unexpected word " + line->positional.front(), kInitUsage);
  const std::string name = line->options.count("--platform") ? line->options["--platform"] : "korva3";
  const emu::PlatformProfile *platform = emu::findPlatform(name);
  if (platform == nullptr)
    return usage("init", "unknown platform " + name + " (one of " + platformNames() + ")", kInitUsage);
  const bool kindGiven = line->options.count("--transport-kind") != 0;
  const std::string kind = kindGiven ? line->options["--transport-kind"] : "";
  if (kindGiven && kind != "3" && kind != "4") return usage("init", "--transport-kind takes 3 or 4", kInitUsage);
  const std::string &dir = line->stateDir;
  const bool force = line->flags.count("--force") != 0;
  if (emu::Card::exists(dir) && !force) return initFailure(dir + " already holds a card; give --force to replace it");
  const std::string passwordFile = line->options["--admin-password-file"];
  Secret password;
  const bool withPassword = passwordAvailable(passwordFile);
  if (withPassword && !obtainPassword("root", passwordFile, password, error)) return initFailure(error);

  const bool directoryWasThere = pathExists(dir);
  // The card's files hold passwords: only a directory of our own that no
  // one else may enter will do.
  if (const std::string problem = emu::makePrivateDirectory(dir, emu::CreateMissing::kYes); !problem.empty())
    return initFailure(problem);
  if (emu::Card::exists(dir) && emu::Card::remove(dir) != ZEP_ST_OK)
    return initFailure("cannot remove the card in " + dir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(dir, card, platform) != ZEP_ST_OK) {
    undoInit(dir, directoryWasThere);
    return initFailure("cannot create a card in " + dir);
  }
  card.reset();
  if (!initRemoteAccess(dir, kind, withPassword ? &password : nullptr, error)) {
    undoInit(dir, directoryWasThere);
    return initFailure(error);
  }
  std::printf("created a %s card in %s\n", platform->name.data(), dir.c_str());
  if (!withPassword) {
    std::fprintf(stderr,
                 "zepd init: note: root has no password yet, so no remote login is possible;\n"
                 "  set one with: zepd user --state %s --name root --privilege 0x1ff\n",
                 dir.c_str());
  }
  return 0;
}

int showCommand(int argc, char **argv) {
  std::string error;
  auto line = scanCommandLine(argc, argv, {}, {}, error);
  if (!line) return usage("show", error, kShowUsage);
  if (line->help) return answerHelp(kShowUsage);
  if (!line->positional.empty()) return usage("show", "unexpected word " + line->positional.front(), kShowUsage);
  if (!emu::Card::exists(line->stateDir)) {
    std::fprintf(stderr, "zepd show: no card in %s\n", line->stateDir.c_str());
    return 1;
  }
  std::unique_ptr<emu::Card> card;
  std::string revision, build;
  if (emu::Card::open(line->stateDir, card) != ZEP_ST_OK || card->property("FIRMWARE_REVISION", revision) != 0) {
    std::fprintf(stderr, "zepd show: cannot read the card in %s\n", line->stateDir.c_str());
    return 1;
  }
  (void)card->property("FIRMWARE_BUILD", build);  // shown empty when the card has none
  const emu::PlatformProfile &p = card->platform();
  std::printf("state:     %s\n", line->stateDir.c_str());
  std::printf("platform:  %s (%s)\n", p.name.data(), p.zepName.data());
  std::printf("firmware:  %s (build %s)\n", revision.c_str(), build.c_str());
  std::printf("transport: %d\n", card->transportKind());
  return 0;
}

}  // namespace zep::zepd
