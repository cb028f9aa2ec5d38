// SPDX-License-Identifier: Apache-2.0
// serveraction: power and reset actions on the managed server.
#include "emulator/fw_power.h"

#include <optional>
#include <string>

#include "emulator/card_state.h"
#include "emulator/event_log.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

// Carries out power actions at once or stores one for later, with all state in three settings. A
// command is checked in full first, then an action already due is applied, and only then is the
// server's power looked at. Nothing here runs by itself: a stored action takes effect when
// applyDuePowerAction is called, so code that needs the current power state must call that first.
// There is one slot, and a new delayed action replaces the waiting one.
constexpr std::string_view kPowerKey = "system.power";
constexpr std::string_view kPendingKey = "server.pending_action";
constexpr std::string_view kPendingAtKey = "server.pending_at";
constexpr std::string_view kUsage =
    "serveraction [-d <delay>] [-s <sysNum>] [-w <cycleWait>] <powerdown | powerup | powercycle | "
    "hardreset | graceshutdown | gracereboot | gracepowerdown>";
constexpr std::int64_t kMaxSeconds = 3600;

// Each action: the state the server must be in, the state it ends in and
// the SEL record it leaves.
struct PowerAction {
  std::string_view word;
  // False means the action is accepted in either state, so "powerup" on a running server still
  // completes and leaves its record.
  bool needsPowerOn;
  bool endsOn;
  std::string_view record;
};

constexpr PowerAction kActions[] = {
    {"powerdown", false, false, "Server power down"},
    {"powerup", false, true, "Server power up"},
    {"powercycle", false, true, "Server power cycle"},
    {"hardreset", true, true, "Server hard reset"},
    {"graceshutdown", true, false, "Server graceful shutdown"},
    {"gracereboot", true, true, "Server graceful reboot"},
    {"gracepowerdown", true, false, "Server graceful power down"},
};

// The match is exact, including case. The result points into the constant table, so it stays
// valid; null means an unknown word.
const PowerAction *findAction(std::string_view word) {
  for (const PowerAction &action : kActions) {
    if (action.word == word) return &action;
  }
  return nullptr;
}

// A wait the user gives: 0 to an hour.
std::optional<std::int64_t> seconds(std::string_view text) {
  auto value = wholeNumber(text);
  if (!value || *value < 0 || *value > kMaxSeconds) return std::nullopt;
  return value;
}

// A card with no stored power state counts as on.
bool poweredOn(Database &db) { return setting(db, kPowerKey, "ON") == "ON"; }

void carryOut(Database &db, std::int64_t now, const PowerAction &action) {
  setSetting(db, kPowerKey, action.endsOn ? "ON" : "OFF");
  recordSel(db, now, SelSeverity::Info, SelSensor::Power, action.record);
}

FwReply serverAction(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "d:s:w:", error);
  if (!options) return usageError(error, kUsage);
  if (options->positional.size() != 1) {
    return usageError(
        options->positional.empty() ? "ERROR: no action given\n" : "ERROR: only one action may be given\n", kUsage);
  }
  const PowerAction *action = findAction(options->positional.front());
  if (action == nullptr) {
    return usageError("ERROR: invalid action \"" + options->positional.front() + "\"\n", kUsage);
  }
  const bool chassis = context.platform.bit == kPeloMc;
  for (char option : {'s', 'w'}) {
    if (options->has(option) && !chassis) {
      return usageError(std::string("ERROR: -") + option + " is not valid on this platform\n", kUsage);
    }
  }
  if (options->has('s')) {
    const std::string system = options->value('s');
    if (system != "1") return fwError(fw::kNotFound, "ERROR: no system " + system + " in chassis\n");
  }
  // Without "-d" this stays 0, meaning at once; it is empty only when a given delay was refused.
  std::optional<std::int64_t> delay = 0;
  if (options->has('d')) delay = seconds(options->value('d'));
  if (!delay) {
    return usageError("ERROR: invalid delay \"" + options->value('d') + "\" (0 to 3600 seconds)\n", kUsage);
  }
  if (options->has('w') && !seconds(options->value('w'))) {
    return usageError("ERROR: invalid cycle wait \"" + options->value('w') + "\"\n", kUsage);
  }
  Database &db = context.db;
  const std::int64_t at = context.now;
  // Must come before the power test: if a waiting "powerdown" is already due, a "gracereboot" sent
  // now has to find the server off and be refused.
  applyDuePowerAction(db, at);
  if (action->needsPowerOn && !poweredOn(db)) {
    return fwError(fw::kNotSupported, "ERROR: " + std::string(action->word) + " needs the server powered on\n");
  }
  if (*delay == 0) {
    carryOut(db, at, *action);
    return fwOk(std::string(action->record) + " completed.\n");
  }
  setSetting(db, kPendingKey, action->word);
  // The due time is absolute by the card's clock: at 1000 with a delay of 60 it is stored as 1060.
  setSetting(db, kPendingAtKey, std::to_string(at + *delay));
  return fwOk(std::string(action->record) + " scheduled in " + std::to_string(*delay) + " seconds.\n");
}

constexpr FwCommand kCommands[] = {
    {"serveraction", serverAction, kNeedServer, kAllPlatforms, false,
     "perform a power or reset action on the managed server", kUsage},
};

}  // namespace

void applyDuePowerAction(Database &db, std::int64_t at) {
  const std::string pending = setting(db, kPendingKey);
  if (pending.empty()) return;
  auto due = wholeNumber(setting(db, kPendingAtKey, "0"));
  // A due time that cannot be read does not hold the action back, and a missing one counts as 0,
  // so neither blocks the slot for good.
  if (due && at < *due) return;
  // The slot is emptied before the action is tried, so it is tried once and dropped if the server
  // is off by then and the action needs it on.
  db.run("DELETE FROM settings WHERE key IN (?, ?)", kPendingKey, kPendingAtKey);
  const PowerAction *action = findAction(pending);
  if (action == nullptr || (action->needsPowerOn && !poweredOn(db))) return;
  // The record carries the time of this call: an action due at 1060 but applied at 1500 is logged
  // at 1500.
  carryOut(db, at, *action);
}

// No seed is needed, since missing settings already read as powered on with nothing waiting.
extern const FwModule fwPowerModule{"power", "", nullptr, kCommands};

}  // namespace zep::emu
