// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the emulated card's firmware command parser. The first
// byte picks the platform, the rest is one command line as a client could
// send it (the tool's lines are at most 255 characters; zepd passes longer
// ones on). Commands that reach the network (test alerts, TFTP loads) are
// not run. The card lives in /dev/shm and is made anew now and then so its
// state stays small.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "emulator/card.h"
#include "emulator/interpreter.h"
#include "emulator/platform.h"

namespace {

using zep::emu::Card;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kNetworkWords[] = {"testalert", "d_fwupdate"};
constexpr int kRunsPerCard = 2000;

bool reachesNetwork(std::string_view line) {
  auto words = zep::emu::tokenize(line);
  if (words.empty()) return false;
  for (std::string_view word : kNetworkWords)
    if (words.front() == word) return true;
  return false;
}

struct Cards {
  std::string root = "/dev/shm/zep-fwfuzz-" + std::to_string(getpid());
  std::unique_ptr<Card> cards[8];
  int runs[8] = {};
  std::int64_t now = 1700000000;

  ~Cards() {
    for (auto &card : cards) card.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  Card &get(std::size_t which) {
    const auto profiles = zep::emu::platformProfiles();
    which %= profiles.size();
    const std::string dir = root + "/" + std::string(profiles[which].name);
    if (cards[which] && ++runs[which] >= kRunsPerCard) {
      cards[which].reset();
      check(Card::remove(dir) == ZEP_ST_OK);
      runs[which] = 0;
    }
    if (!cards[which]) {
      check(Card::open(dir, cards[which], &profiles[which]) == ZEP_ST_OK);
      // Time moves on an hour per command, so resets and waits end.
      cards[which]->setClock([this] { return now += 3600; });
    }
    return *cards[which];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Cards cards;
  if (size == 0) return 0;
  std::string_view line(reinterpret_cast<const char *>(data + 1), size - 1);
  if (reachesNetwork(line)) return 0;
  Card &card = cards.get(data[0]);
  std::string reply;
  int fwCode = 0;
  if (card.command(line, reply, fwCode) == ZEP_ST_OK) check(reply.size() <= zep::emu::kMaxReply);
  return 0;
}
