// SPDX-License-Identifier: Apache-2.0
// zepd clock: the card's time, moved without waiting.
//
//   zepd clock [--state DIR] show
//   zepd clock [--state DIR] advance SECONDS
//   zepd clock [--state DIR] set EPOCH
//   zepd clock [--state DIR] reset
//
// The card's time is the host's clock plus an offset kept in the card's
// state (emulator/card_time.h): a running zepd serve of the card sees a new
// offset at its next operation. Faults, timers, resets, firmware updates,
// sensors and log stamps all follow it.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/card_time.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"

namespace zep::zepd {

namespace {

constexpr char kUsage[] =
    "usage: zepd clock [--state DIR] show\n"
    "       zepd clock [--state DIR] advance SECONDS\n"
    "       zepd clock [--state DIR] set EPOCH\n"
    "       zepd clock [--state DIR] reset\n";

int usage(const std::string &problem) { return usageError("zepd clock", problem, kUsage); }

int failure(const std::string &problem) { return commandFailure("zepd clock", problem); }

std::string utcText(std::int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm tm{};
  char text[32] = "?";
  if (gmtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

int show(emu::Card &card) {
  std::int64_t offset = 0;
  if (card.clockOffset(offset) != ZEP_ST_OK) return failure("cannot read the card's clock");
  const std::int64_t now = card.now();
  std::printf("card time %lld (%s UTC), %+lld s from the host's clock\n", static_cast<long long>(now),
              utcText(now).c_str(), static_cast<long long>(offset));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The time a verb asks for, or a usage problem.
std::optional<std::string> target(const CommandLine &line, emu::Card *card, std::int64_t &when) {
  const std::string &verb = line.positional.front();
  if (verb == "reset") {
    if (line.positional.size() != 1) return "reset takes no further words";
    when = 0;
    return std::nullopt;
  }
  if (line.positional.size() != 2) return verb + " takes one number";
  if (verb == "advance") {
    auto seconds = parseNumberIn(line.positional[1], 0, emu::kLongestClockOffset, 10);
    if (!seconds) return "advance takes seconds from 0 to " + std::to_string(emu::kLongestClockOffset);
    if (card != nullptr) when = card->now() + *seconds;
    return std::nullopt;
  }
  auto epoch = parseNumberIn(line.positional[1], 0, emu::kLatestCardTime, 10);
  if (!epoch) return "set takes seconds since the epoch from 0 to " + std::to_string(emu::kLatestCardTime);
  when = *epoch;
  return std::nullopt;
}

// What a refused time was beyond, in figures the next try can take.
int tooFar() {
  const std::int64_t host = emu::hostClock();
  const std::int64_t earliest = std::max<std::int64_t>(0, host - emu::kLongestClockOffset);
  const std::int64_t latest = std::min(emu::kLatestCardTime, host + emu::kLongestClockOffset);
  return failure("the card's time stays within 200 years of the host's clock: set a time from " +
                 std::to_string(earliest) + " to " + std::to_string(latest) + " (" + utcText(latest) +
                 " UTC), or reset the clock");
}

}  // namespace

int clockCommand(int argc, char **argv) {
  std::string error;
  auto line = scanCommandLine(argc, argv, {}, {}, error);
  if (!line) return usage(error);
  if (line->help) return answerHelp(kUsage);
  if (line->positional.empty()) return usage("show, advance, set or reset?");
  const std::string verb = line->positional.front();
  if (verb != "show" && verb != "advance" && verb != "set" && verb != "reset") return usage("unknown verb " + verb);
  if (verb == "show" && line->positional.size() != 1) return usage("show takes no further words");
  std::int64_t when = 0;
  if (verb != "show")
    if (auto problem = target(*line, nullptr, when)) return usage(*problem);
  if (!emu::Card::exists(line->stateDir)) return failure("no card in " + line->stateDir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(line->stateDir, card) != ZEP_ST_OK) return failure("cannot open the card in " + line->stateDir);
  if (verb == "show") return show(*card);
  target(*line, card.get(), when);
  const int status = verb == "reset" ? card->resetClock() : card->setCardTime(when);
  if (status == ZEP_ST_BAD_ARGUMENT) return tooFar();
  if (status != ZEP_ST_OK) return failure("cannot set the card's clock");
  return show(*card);
}

}  // namespace zep::zepd
