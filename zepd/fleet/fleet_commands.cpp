// SPDX-License-Identifier: Apache-2.0
// zepd fleet: its verbs, one row each. The verbs that change how the
// running server treats a card (stop, start, slow, drop) rewrite the
// control file; reset and fault act on the cards' own state, as zepd fault
// and the card's reset command do for one card.
#include "zepd/fleet/fleet_commands.h"

#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "emulator/card.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"
#include "zepd/fleet/fleet_control.h"
#include "zepd/fleet/fleet_init.h"
#include "zepd/fleet/fleet_layout.h"

namespace zep::zepd::fleet {

namespace {

// Runs one verb on a chosen part of a fleet of cards. fleetCommand hands init on and scans the
// other verbs into a VerbLine; runVerb then turns the selection into a list of cards before it
// acts, either editing their control rows through changeControl or working on each card's own
// directory. status needs no selection and sums up the whole fleet. Work spread by forEachCard
// runs on several threads, so its callback has to guard what it shares.
constexpr char kFleetUsage[] =
    "usage: zepd fleet init --dir DIR --count N --addresses FIRST [--port P] [--platforms A,B,...]\n"
    "                       [--admin-password-file FILE] [--jobs N] [--force]\n"
    "       zepd fleet stop|start|reset --dir DIR CARDS\n"
    "       zepd fleet slow --dir DIR CARDS [--latency T] [--jitter T] [--bandwidth BYTES/S]\n"
    "       zepd fleet drop --dir DIR CARDS --rate R\n"
    "       zepd fleet fault --dir DIR CARDS -- add|clear ... (as zepd fault)\n"
    "       zepd fleet status --dir DIR\n"
    "  CARDS: --cards PATTERN[,PATTERN...] (names or addresses, * ? [...] globs), or\n"
    "         --fraction F [--seed S] (that part of the fleet, the same cards for the same seed)\n"
    "  T: 20ms, 1.5s; R: 0.05 or 5%; BYTES/S: 65536, 64K, 1M\n";

int usage(const std::string& problem) { return usageError("zepd fleet", problem, kFleetUsage); }

int failure(const std::string& verb, const std::string& problem) {
  return commandFailure("zepd fleet " + verb, problem);
}

struct VerbLine {
  std::string verb;
  std::string dir;
  Selection selection;
  // Set by --cards or --fraction. chosenCards insists on it, so that a verb without a selection is
  // a usage error.
  bool selected = false;
  // Options that only some verbs use, kept as typed; slow and drop parse them and refuse the ones
  // they do not take.
  std::map<std::string, std::string> values;
  std::vector<std::string> rest;  // the words after --
};

// Expects the verb in argv[0]. help is set before the option values are checked, so the caller
// must look at it first: a bad --fraction ahead of --help gives no line but still asks for the
// usage text.
std::optional<VerbLine> scanVerb(int argc, char** argv, std::string& error, bool& help) {
  VerbLine line;
  line.verb = argv[0];
  const std::vector<OptionRow> known{{"--dir", true},     {"--cards", true},  {"--fraction", true},  {"--seed", true},
                                     {"--latency", true}, {"--jitter", true}, {"--bandwidth", true}, {"--rate", true}};
  std::optional<OptionWords> words = scanOptions(argc, argv, known, error);
  if (!words) return std::nullopt;
  help = words->help;
  line.rest = words->positional;
  for (const auto& [name, value] : words->options) {
    if (name == "--dir")
      line.dir = value;
    else if (name == "--cards") {
      std::size_t at = 0;
      // Cuts the value at each comma: "rack1-*,rack2-07" has its comma at 7, giving "rack1-*", and
      // the search goes on from 8. The piece after the last comma is added below, which also
      // covers a value without commas. A second --cards adds to the patterns.
      for (std::size_t comma; (comma = value.find(',', at)) != std::string::npos; at = comma + 1)
        line.selection.patterns.push_back(value.substr(at, comma - at));
      line.selection.patterns.push_back(value.substr(at));
      line.selected = true;
    } else if (name == "--fraction") {
      int perMillion = 0;
      // The rate comes back in millionths, so 50000 becomes the fraction 0.05. Zero is refused
      // because it would choose nobody.
      if (!parseRate(value, perMillion) || perMillion == 0) {
        error = "bad value for --fraction: a part of the fleet above 0, at most 1 (or 100%)";
        return std::nullopt;
      }
      line.selection.fraction = perMillion / 1e6;
      line.selected = true;
    } else if (name == "--seed") {
      // The upper bound is the largest signed 64-bit number, and no negative passes, so the cast
      // to unsigned keeps the value. Base 10 makes "010" ten, not eight.
      const std::optional<long> seed = parseNumberIn(value, 0, 0x7fffffffffffffffL, 10);
      if (!seed) {
        error = "bad value for --seed: a whole number is needed";
        return std::nullopt;
      }
      line.selection.seed = static_cast<std::uint64_t>(*seed);
    } else {
      line.values[name] = value;
    }
  }
  if (line.dir.empty() && !help) {
    error = "--dir is required";
    return std::nullopt;
  }
  return line;
}

// The chosen cards, or nothing after a message.
std::optional<std::vector<FleetCard>> chosenCards(const VerbLine& line, int& status) {
  std::string error;
  std::optional<std::vector<FleetCard>> cards = readCards(line.dir, error);
  if (!cards) {
    status = failure(line.verb, error);
    return std::nullopt;
  }
  if (!line.selected) {
    status = usage(line.verb + " needs --cards or --fraction");
    return std::nullopt;
  }
  std::vector<FleetCard> chosen;
  // selectCards answers with positions in cards; the rows are copied because cards ends with this
  // function.
  for (std::size_t i : selectCards(*cards, line.selection)) chosen.push_back((*cards)[i]);
  // An empty choice is a failure, so a mistyped pattern is not reported as a success on 0 cards.
  if (chosen.empty()) {
    status = failure(line.verb, "no card of the fleet matches");
    return std::nullopt;
  }
  return chosen;
}

// Changes the control rows of the chosen cards and writes the file again.
int changeControl(const VerbLine& line, const std::vector<FleetCard>& chosen,
                  const std::function<void(CardControl&)>& change, const std::string& done) {
  // The whole table is read, changed and written back, which keeps the rows of cards outside the
  // selection.
  ControlTable table = readControl(line.dir);
  for (const FleetCard& card : chosen) change(table[card.name]);
  if (!writeControl(line.dir, table)) return failure(line.verb, "cannot write " + controlPath(line.dir));
  std::printf("%zu cards %s\n", chosen.size(), done.c_str());
  return 0;
}

// Runs `each` for every chosen card on a few threads; the number that failed.
int forEachCard(const VerbLine& line, const std::vector<FleetCard>& chosen,
                const std::function<bool(const FleetCard&, const std::string&)>& each, int jobs) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  auto work = [&] {
    // The atomic counter gives each index to exactly one thread. With 3 cards and 8 threads, at
    // least five threads draw a number past the end and stop without work.
    for (std::size_t i; (i = next++) < chosen.size();)
      if (!each(chosen[i], cardDir(line.dir, chosen[i]))) ++failed;
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < jobs; ++t) pool.emplace_back(work);
  // The threads use this function's locals by reference, and failed is complete only after the
  // last of them has ended.
  for (std::thread& t : pool) t.join();
  return failed;
}

// The selection is resolved first for every verb; when that fails, its message is already out and
// status holds the exit status.
int runVerb(const VerbLine& line) {
  int status = 0;
  std::optional<std::vector<FleetCard>> chosen = chosenCards(line, status);
  if (!chosen) return status;
  const std::string& verb = line.verb;
  // Only down changes here and in start, so a card that was slowed before a stop is still slow
  // after the start.
  if (verb == "stop")
    return changeControl(
        line, *chosen, [](CardControl& c) { c.down = true; }, "down");
  if (verb == "start")
    return changeControl(
        line, *chosen, [](CardControl& c) { c.down = false; }, "up");
  if (verb == "slow") {
    // Collects the given settings, with empty fields for those not given. All values are parsed
    // before the control file is touched, so one bad option changes nothing.
    CardControl set;
    for (const auto& [name, value] : line.values) {
      int ms = 0;
      long long rate = 0;
      // Checked ahead of the chain below, so ms holds a parsed time when the first two branches
      // use it.
      if ((name == "--latency" || name == "--jitter") && !parseDuration(value, ms))
        return usage("bad value for " + name + ": a time such as 20ms or 1.5s, at most a day");
      if (name == "--latency")
        set.latencyMs = ms;
      else if (name == "--jitter")
        set.jitterMs = ms;
      else if (name == "--bandwidth" && parseBandwidth(value, rate))
        set.bytesPerSecond = rate;
      else
        return usage("bad value for " + name);
    }
    if (!set.latencyMs && !set.jitterMs && !set.bytesPerSecond)
      return usage("slow needs --latency, --jitter or --bandwidth");
    return changeControl(
        line, *chosen,
        [&](CardControl& c) {
          // Settings not named this time stay: --latency 20ms followed later by --bandwidth 64K
          // leaves both in force.
          if (set.latencyMs) c.latencyMs = set.latencyMs;
          if (set.jitterMs) c.jitterMs = set.jitterMs;
          if (set.bytesPerSecond) c.bytesPerSecond = set.bytesPerSecond;
        },
        "slowed");
  }
  if (verb == "drop") {
    int perMillion = 0;
    auto rate = line.values.find("--rate");
    // The size test refuses options that belong to slow. A rate of 0 is accepted and stops the
    // dropping.
    if (rate == line.values.end() || line.values.size() != 1 || !parseRate(rate->second, perMillion))
      return usage("drop needs --rate R, a chance from 0 to 1 (or 0% to 100%)");
    return changeControl(
        line, *chosen, [&](CardControl& c) { c.dropPerMillion = perMillion; },
        "dropping connections at " + rate->second);
  }
  if (verb == "reset") {
    // The card's own reset: for its length every request is answered 569.
    const int failed = forEachCard(
        line, *chosen,
        [](const FleetCard&, const std::string& dir) {
          std::unique_ptr<emu::Card> card;
          std::string reply;
          int code = 0;
          // Counts as reset only if the card opened, the command was delivered and the firmware
          // itself answered with code 0.
          return emu::Card::open(dir, card) == ZEP_ST_OK && card->command("kor3reset", reply, code) == ZEP_ST_OK &&
                 code == 0;
        },
        8);
    // Printed even after failures: with 10 cards chosen and 2 failing it says 8, and the exit
    // status is still 1.
    std::printf("%zu cards resetting\n", chosen->size() - static_cast<std::size_t>(failed));
    return failed == 0 ? 0 : failure(verb, std::to_string(failed) + " cards could not be reset");
  }
  // fault: zepd fault's own words, for each card in turn.
  if (line.rest.empty()) return usage("fault needs zepd fault's words after --");
  int failed = 0;
  // One card at a time, not through forEachCard, because faultCommand scans with getopt's global
  // state.
  for (const FleetCard& card : *chosen) {
    std::vector<std::string> words{"fault", "--state", cardDir(line.dir, card)};
    // The "--" on the fleet command line kept words such as --code positional in the first scan;
    // it is not passed on, so faultCommand reads them as options.
    words.insert(words.end(), line.rest.begin(), line.rest.end());
    std::vector<char*> argv;
    // argv points into the strings of words, which must not change until the call is over. The
    // closing null is not counted in the size passed on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (faultCommand(static_cast<int>(words.size()), argv.data()) != 0) ++failed;
  }
  return failed == 0 ? 0 : failure(verb, std::to_string(failed) + " cards refused the rule");
}

int status(const VerbLine& line) {
  std::string error;
  std::optional<std::vector<FleetCard>> cards = readCards(line.dir, error);
  if (!cards) return failure("status", error);
  const ControlTable control = readControl(line.dir);
  std::map<std::string, int> platforms, firmware;
  std::mutex mutex;
  VerbLine all = line;
  forEachCard(
      all, *cards,
      [&](const FleetCard& card, const std::string& dir) {
        std::unique_ptr<emu::Card> opened;
        std::string revision = "(unreadable)";
        // A card that cannot be read is counted under "(unreadable)" and still appears in its
        // platform's total.
        if (emu::Card::open(dir, opened) != ZEP_ST_OK || opened->property("FIRMWARE_REVISION", revision) != 0)
          revision = "(unreadable)";
        // Taken only after the card has been read, so the slow part runs in parallel and just the
        // two shared maps are guarded.
        std::lock_guard lock(mutex);
        ++platforms[card.platform];
        ++firmware[revision];
        return true;
      },
      8);
  int down = 0, slowed = 0, dropping = 0;
  for (const auto& [name, c] : control) {
    down += c.down;
    // Goes by whether a setting is present, not by its size, while dropping counts only rates
    // above 0.
    slowed += c.latencyMs.has_value() || c.jitterMs.has_value() || c.bytesPerSecond.has_value();
    dropping += c.dropPerMillion.value_or(0) > 0;
  }
  std::optional<std::string> serving = readFleetFile(servingPath(line.dir), 64);
  long pid = 0;
  if (serving) std::sscanf(serving->c_str(), "pid %ld", &pid);
  // Signal 0 sends nothing and only asks whether the process can be signalled. pid stays 0 when
  // the file is absent or does not match, and kill would take 0 as the caller's own process group,
  // hence the test before it.
  const bool running = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
  std::printf("fleet:     %s, %zu cards\n", line.dir.c_str(), cards->size());
  if (running)
    std::printf("server:    zepd serve --fleet, pid %ld\n", pid);
  else
    std::printf("server:    not running\n");
  // Without a running server no card is up. With one, 100 cards of which 3 are down give 97.
  std::printf("up:        %zu\n", running ? cards->size() - static_cast<std::size_t>(down) : 0);
  std::printf("down:      %d (zepd fleet stop)\n", down);
  std::printf("slowed:    %d, dropping connections: %d\n", slowed, dropping);
  std::printf("platforms:");
  for (const auto& [name, n] : platforms) std::printf(" %s %d", name.c_str(), n);
  std::printf("\nfirmware: ");
  for (const auto& [revision, n] : firmware) std::printf(" %s %d", revision.c_str(), n);
  std::printf("\n");
  return 0;
}

}  // namespace

int fleetCommand(int argc, char** argv) {
  if (argc < 2) return usage("a verb is needed");
  const std::string verb = argv[1];
  if (verb == "--help" || verb == "help") return answerHelp(kFleetUsage);
  if (verb == "init") return initFleet(argc - 1, argv + 1);
  // runVerb treats a verb it does not name as fault, so a verb added to this list needs its own
  // branch there.
  static const char* const kVerbs[] = {"stop", "start", "reset", "fault", "slow", "drop", "status"};
  bool known = false;
  for (const char* v : kVerbs) known = known || verb == v;
  if (!known) return usage("unknown verb " + verb);
  std::string error;
  bool help = false;
  std::optional<VerbLine> line = scanVerb(argc - 1, argv + 1, error, help);
  // Must come before the test of line, which can be empty although help was asked for.
  if (help) return answerHelp(kFleetUsage);
  if (!line) return usage(error);
  if (verb == "status") return status(*line);
  if (verb != "fault" && !line->rest.empty()) return usage("unexpected word " + line->rest.front());
  return runVerb(*line);
}

}  // namespace zep::zepd::fleet
