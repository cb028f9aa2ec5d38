// SPDX-License-Identifier: Apache-2.0
// zepd sensor: the living card's sensors, shaped for rehearsals.
//
//   zepd sensor [--state DIR] show
//   zepd sensor [--state DIR] load PERCENT
//   zepd sensor [--state DIR] fan NAME fail|ok
//   zepd sensor [--state DIR] clear
//
// The model and its thresholds: docs/emulator.md. Each verb first judges the
// thresholds up to the card's time, as any operation of the card does.
#include <cstdio>
#include <memory>
#include <string>

#include "emulator/card.h"
#include "emulator/sensor_model.h"
#include "zepd/card_commands.h"
#include "zepd/command_line.h"

namespace zep::zepd {

namespace {

constexpr char kUsage[] =
    "usage: zepd sensor [--state DIR] show\n"
    "       zepd sensor [--state DIR] load PERCENT\n"
    "       zepd sensor [--state DIR] fan cpu|system|psu fail|ok\n"
    "       zepd sensor [--state DIR] clear\n";

int usage(const std::string &problem) { return usageError("zepd sensor", problem, kUsage); }

int failure(const std::string &problem) { return commandFailure("zepd sensor", problem); }

int show(emu::Card &card) {
  emu::Card::SensorSummary summary;
  if (card.sensorSummary(summary) != ZEP_ST_OK) return failure("cannot read the card's sensors");
  std::string failed;
  for (const std::string &fan : summary.failedFans) failed += (failed.empty() ? "" : " ") + fan;
  std::printf("load %d %%, failed fans: %s\n", summary.load, failed.empty() ? "none" : failed.c_str());
  for (const auto &s : summary.sensors) {
    const std::string reading = s.reading + " " + s.unit;
    std::printf("%-20s %-12s %s\n", s.name.c_str(), reading.c_str(), s.status.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// A usage problem with the words, if any.
std::optional<std::string> problemOf(const std::vector<std::string> &words) {
  const std::string &verb = words.front();
  if (verb == "show" || verb == "clear") {
    if (words.size() != 1) return verb + " takes no further words";
    return std::nullopt;
  }
  if (verb == "load") {
    if (words.size() != 2 || !parseNumberIn(words[1], 0, 100, 10)) return "load takes a percentage from 0 to 100";
    return std::nullopt;
  }
  if (verb == "fan") {
    if (words.size() != 3 || emu::sensors::findFan(words[1]) == nullptr) return "fan takes cpu, system or psu";
    if (words[2] != "fail" && words[2] != "ok") return "a fan can fail or be ok";
    return std::nullopt;
  }
  return "unknown verb " + verb;
}

}  // namespace

int sensorCommand(int argc, char **argv) {
  std::string error;
  auto line = scanCommandLine(argc, argv, {}, {}, error);
  if (!line) return usage(error);
  if (line->help) return answerHelp(kUsage);
  if (line->positional.empty()) return usage("show, load, fan or clear?");
  if (auto problem = problemOf(line->positional)) return usage(*problem);
  if (!emu::Card::exists(line->stateDir)) return failure("no card in " + line->stateDir);
  std::unique_ptr<emu::Card> card;
  if (emu::Card::open(line->stateDir, card) != ZEP_ST_OK) return failure("cannot open the card in " + line->stateDir);
  const auto &words = line->positional;
  int status = ZEP_ST_OK;
  if (words[0] == "load") status = card->setSensorLoad(static_cast<int>(*parseNumberIn(words[1], 0, 100, 10)));
  if (words[0] == "fan") status = card->setFanFailed(words[1], words[2] == "fail");
  if (words[0] == "clear") status = card->clearSensorChanges();
  if (status != ZEP_ST_OK) return failure("cannot change the card's sensors");
  return show(*card);
}

}  // namespace zep::zepd
