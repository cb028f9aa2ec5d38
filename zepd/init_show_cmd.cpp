// zepd init and zepd show.
#include <cstdio>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/state_files.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"
#include "zepd/remote/remote_commands.h"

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

int initCommand(int argc, char **argv) {
  std::string error;
  auto line = scanCommandLine(argc, argv, {"--platform", "--admin-password-file", "--transport-kind"}, {"--force"}, error);
  if (!line) return usage("init", error, kInitUsage);
  if (line->help) return answerHelp(kInitUsage);
  if (!line->positional.empty()) return usage("init", "unexpected word " + line->positional.front(), kInitUsage);
  const std::string name = line->options.count("--platform") ? line->options["--platform"] : "korva3";
  const emu::PlatformProfile *platform = emu::findPlatform(name);
  if (platform == nullptr)
    return usage("init", "unknown platform " + name + " (one of " + platformNames() + ")", kInitUsage);
  // The card's files hold passwords: only a directory of our own that no
  // one else may enter will do.
  if (const std::string problem = emu::makePrivateDirectory(line->stateDir, emu::CreateMissing::kYes);
      !problem.empty()) {
    std::fprintf(stderr, "zepd init: %s\n", problem.c_str());
    return 1;
  }
  if (emu::Card::exists(line->stateDir)) {
    if (line->flags.count("--force") == 0) {
      std::fprintf(stderr, "zepd init: %s already holds a card; give --force to replace it\n",
                   line->stateDir.c_str());
      return 1;
    }
    if (emu::Card::remove(line->stateDir) != ZEP_ST_OK) {
      std::fprintf(stderr, "zepd init: cannot remove the card in %s\n", line->stateDir.c_str());
      return 1;
    }
  }
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(line->stateDir, card, platform) != ZEP_ST_OK) {
    std::fprintf(stderr, "zepd init: cannot create a card in %s\n", line->stateDir.c_str());
    return 1;
  }
  std::printf("created a %s card in %s\n", platform->name.data(), line->stateDir.c_str());
  return initRemoteAccess(line->stateDir, line->options["--admin-password-file"], line->options["--transport-kind"]);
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
  card->property("FIRMWARE_BUILD", build);
  const emu::PlatformProfile &p = card->platform();
  std::printf("state:     %s\n", line->stateDir.c_str());
  std::printf("platform:  %s (%s)\n", p.name.data(), p.zepName.data());
  std::printf("firmware:  %s (build %s)\n", revision.c_str(), build.c_str());
  std::printf("transport: %d\n", card->transportKind());
  return 0;
}

}  // namespace zep::zepd
