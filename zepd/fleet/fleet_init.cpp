// SPDX-License-Identifier: Apache-2.0
// zepd fleet init: COUNT cards in DIR/cards, each with its own state, key
// and certificate, root's password digest computed once (the card keeps an
// unsalted digest, so every card's is the same anyway), made by a pool of
// threads.
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/safe_file.h"
#include "emulator/card.h"
#include "emulator/platform.h"
#include "emulator/state_files.h"
#include "zepd/command_line.h"
#include "zepd/fleet/fleet_commands.h"
#include "zepd/fleet/fleet_identity.h"
#include "zepd/fleet/fleet_init.h"
#include "zepd/fleet/fleet_layout.h"
#include "zepd/remote/card_db.h"
#include "zepd/remote/passwords.h"
#include "zepd/remote/user_directory.h"

namespace zep::zepd::fleet {
namespace {

// Creates a fleet on disk from one command line. plan checks the options and works out each card's
// name, address, port and platform before anything is written; initFleet then prepares the
// password digest, directories and CA, and starts threads that call makeCard for one card at a
// time. The workers share the plan, digest and CA read-only, and meet only at an atomic index, a
// failure flag and a mutex for the error text. The card list is written last, after every card has
// succeeded.
constexpr std::uint32_t kRootPrivilege = 0x1ff;
// The upper limit for --count. It has five digits, so it fits the minimum name width used in plan.
constexpr long kMaxCards = 65536;

constexpr char kInitUsage[] =
    "usage: zepd fleet init --dir DIR --count N --addresses FIRST [--port P] [--platforms A,B,...]\n"
    "                       [--admin-password-file FILE] [--jobs N] [--force]\n"
    "  N cards at FIRST and the addresses after it (in 127.0.0.0/8, skipping .0 and .255),\n"
    "  platforms taken in turn; every card's certificate is signed by DIR/ca.crt\n";

// For a command line that can't be accepted; failure below is for trouble met while carrying out a
// valid one.
int usage(const std::string& problem) { return usageError("zepd fleet init", problem, kInitUsage); }

int failure(const std::string& problem) { return commandFailure("zepd fleet init", problem); }

// Empty items are dropped: "a,,b" gives a and b, and "," gives an empty list, which plan reports
// as naming no platform.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

// cards and profiles run in parallel: entry i of each describes the same card, so they must be
// filled together. The profile pointers come from emu::findPlatform and are not freed here.
struct InitPlan {
  std::string dir;
  std::vector<FleetCard> cards;
  std::vector<const emu::PlatformProfile*> profiles;  // per card
  int jobs = 1;
  bool force = false;
  std::string passwordFile;
};

// One card: its private directory, the card, root's entry and its identity.
bool makeCard(const InitPlan& plan, std::size_t i, const std::string& digest, const FleetCa& ca, std::string& reason) {
  const FleetCard& card = plan.cards[i];
  const std::string stateDir = cardDir(plan.dir, card);
  if (std::string problem = emu::makePrivateDirectory(stateDir, emu::CreateMissing::kYes); !problem.empty()) {
    reason = problem;
    return false;
  }
  // A card left by an earlier run is removed first, so that open creates a new one with the
  // planned platform instead of meeting old state.
  if (emu::Card::exists(stateDir) && emu::Card::remove(stateDir) != ZEP_ST_OK) {
    reason = "cannot remove the old card in " + stateDir;
    return false;
  }
  std::unique_ptr<emu::Card> made;
  if (emu::Card::open(stateDir, made, plan.profiles[i], &reason) != ZEP_ST_OK) {
    if (reason.empty()) reason = "cannot create a card in " + stateDir;
    return false;
  }
  // Lets go of the card before its directory is opened again through CardDb.
  made.reset();
  // An empty digest means no password was supplied, and then no root entry is stored.
  if (!digest.empty()) {
    std::unique_ptr<CardDb> db = CardDb::open(stateDir);
    if (!db || !cardUsers(*db)->store(UserEntry{0, "root", digest, kRootPrivilege})) {
      reason = "cannot store root's entry in " + stateDir;
      return false;
    }
  }
  return ca.issue(stateDir, card.address, reason);
}

// One "NAME ADDRESS PORT PLATFORM" line per card, the format readCards parses; change the two
// together.
std::string listText(const std::vector<FleetCard>& cards) {
  std::string text;
  for (const FleetCard& c : cards)
    text += c.name + " " + c.address + " " + std::to_string(c.port) + " " + c.platform + "\n";
  return text;
}

std::string hostsText(const std::vector<FleetCard>& cards) {
  std::string text;
  for (const FleetCard& c : cards) text += hostWord(c) + "\n";
  return text;
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode) {
  zep::common::Replacement::Options options;
  options.mode = mode;
  options.keepExistingMode = false;
  return zep::common::replaceFile(path, text, options);
}

std::optional<InitPlan> plan(int argc, char** argv, bool& help, std::string& error) {
  const std::vector<OptionRow> known{{"--dir", true},  {"--count", true},     {"--addresses", true},
                                     {"--port", true}, {"--platforms", true}, {"--admin-password-file", true},
                                     {"--jobs", true}, {"--force", false}};
  std::optional<OptionWords> words = scanOptions(argc, argv, known, error);
  if (!words) return std::nullopt;
  help = words->help;
  InitPlan p;
  // Help returns before the required options are checked, so asking for it alone is not an error.
  // The caller must test help before it uses this empty plan.
  if (help) return p;
  if (!words->positional.empty()) {
    error = "unexpected word " + words->positional.front();
    return std::nullopt;
  }
  std::string first, platforms = "korva3";
  // A count of 0 stands for "not given"; the parser below accepts nothing under 1, so the two
  // can't be confused.
  long count = 0, port = 5869;
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of one thread.
  p.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const auto& [name, value] : words->options) {
    std::optional<long> number;
    if (name == "--dir") p.dir = value;
    if (name == "--addresses") first = value;
    if (name == "--platforms") platforms = value;
    if (name == "--admin-password-file") p.passwordFile = value;
    // number is parsed only when the name matches, and a failed parse returns at once, so the
    // dereference on the matching line below always has a value.
    if (name == "--count" && !(number = parseNumberIn(value, 1, kMaxCards, 10))) {
      error = "bad value for --count: a whole number from 1 to " + std::to_string(kMaxCards) + " is needed";
      return std::nullopt;
    }
    if (name == "--count") count = *number;
    if (name == "--port" && !(number = parseNumberIn(value, 1, 65535, 10))) {
      error = "bad value for --port: a number from 1 to 65535 is needed";
      return std::nullopt;
    }
    if (name == "--port") port = *number;
    if (name == "--jobs" && !(number = parseNumberIn(value, 1, 1024, 10))) {
      error = "bad value for --jobs: a whole number from 1 to 1024 is needed";
      return std::nullopt;
    }
    if (name == "--jobs") p.jobs = static_cast<int>(*number);
  }
  // --force is the one option in the table that takes no value, so any flag present is that one.
  p.force = !words->flags.empty();
  if (p.dir.empty() || count == 0 || first.empty()) {
    error = "--dir, --count and --addresses are required";
    return std::nullopt;
  }
  std::vector<const emu::PlatformProfile*> chosen;
  for (const std::string& name : splitList(platforms)) {
    const emu::PlatformProfile* profile = emu::findPlatform(name);
    if (profile == nullptr) {
      error = "unknown platform " + name;
      return std::nullopt;
    }
    chosen.push_back(profile);
  }
  if (chosen.empty()) {
    error = "--platforms names no platform";
    return std::nullopt;
  }
  // The whole run of addresses is worked out up front, so one that doesn't fit is refused before
  // any directory exists.
  std::optional<std::vector<std::string>> addresses = addressRun(first, static_cast<std::size_t>(count));
  if (!addresses) {
    error = "bad value for --addresses: " + std::to_string(count) + " addresses from " + first +
            " do not fit in 127.0.0.0/8";
    return std::nullopt;
  }
  // Names are padded to equal length, so they sort in card order: with a count of 300 they run
  // from card00001 to card00300. No card number has more digits than count, so the subtraction
  // below can't go negative.
  const int width = std::max<int>(5, static_cast<int>(std::to_string(count).size()));
  for (long i = 0; i < count; ++i) {
    std::string number = std::to_string(i + 1);
    const std::string name = "card" + std::string(static_cast<std::size_t>(width) - number.size(), '0') + number;
    // Platforms repeat in the order given: with A,B the first, third and fifth cards get A, the
    // second and fourth B.
    const emu::PlatformProfile* profile = chosen[static_cast<std::size_t>(i) % chosen.size()];
    p.cards.push_back(
        {name, (*addresses)[static_cast<std::size_t>(i)], static_cast<int>(port), std::string(profile->name)});
    p.profiles.push_back(profile);
  }
  return p;
}

}  // namespace

int initFleet(int argc, char** argv) {
  std::string error;
  bool help = false;
  std::optional<InitPlan> p = plan(argc, argv, help, error);
  if (!p) return usage(error);
  if (help) return answerHelp(kInitUsage);
  struct stat st {};
  // lstat makes even a dangling symbolic link count as an existing list. As the list is written
  // last, a first run that failed part way leaves none and can be repeated without --force.
  if (::lstat(cardsListPath(p->dir).c_str(), &st) == 0 && !p->force)
    return failure(p->dir + " already holds a fleet; give --force to replace it");
  std::string digest;
  // The password is obtained before any directory is made, so a failure here leaves nothing on
  // disk.
  const bool withPassword = passwordAvailable(p->passwordFile);
  if (withPassword) {
    Secret password;
    if (!obtainPassword("root", p->passwordFile, password, error)) return failure(error);
    digest = passwordDigest(password.text());
  }
  if (std::string problem = emu::makePrivateDirectory(p->dir, emu::CreateMissing::kYes); !problem.empty())
    return failure(problem);
  if (std::string problem = emu::makePrivateDirectory(p->dir + "/cards", emu::CreateMissing::kYes); !problem.empty())
    return failure(problem);
  std::unique_ptr<FleetCa> ca = FleetCa::create(error);
  if (!ca || !writeFile(caPath(p->dir), ca->certificatePem(), 0644)) {
    OPENSSL_cleanse(digest.data(), digest.size());
    return failure(ca ? "cannot write " + caPath(p->dir) : error);
  }

  const auto began = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  auto work = [&] {
    // next++ hands each index to exactly one worker. After a failure no new card is begun, but
    // cards already in progress are finished.
    for (std::size_t i; !failed && (i = next++) < p->cards.size();) {
      std::string reason;
      if (!makeCard(*p, i, digest, *ca, reason)) {
        std::lock_guard lock(errorMutex);
        // exchange lets only the first failure set error; later ones are discarded. The main
        // thread reads error after the joins, so it needs no lock there.
        if (!failed.exchange(true)) error = p->cards[i].name + ": " + reason;
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < p->jobs; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // Must follow the joins, because the workers use digest and ca by reference.
  OPENSSL_cleanse(digest.data(), digest.size());
  ca.reset();  // the CA's key signs nothing more
  if (failed) return failure(error);
  // The list comes after hosts because its presence is what marks a directory as holding a fleet.
  if (!writeFile(hostsPath(p->dir), hostsText(p->cards), 0644) ||
      !writeFile(cardsListPath(p->dir), listText(p->cards), 0600))
    return failure("cannot write the card list in " + p->dir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("created %zu cards in %s in %.1f s (%s to %s, port %d); trust them with ZEP_CA_FILE=%s\n",
              p->cards.size(), p->dir.c_str(), seconds, p->cards.front().address.c_str(),
              p->cards.back().address.c_str(), p->cards.front().port, caPath(p->dir).c_str());
  if (!withPassword)
    std::fprintf(stderr, "zepd fleet init: note: root has no password, so no remote login is possible\n");
  return 0;
}

}  // namespace zep::zepd::fleet
