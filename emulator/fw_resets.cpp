// SPDX-License-Identifier: Apache-2.0
// kor3reset and tolmcresetcfg: resetting the card, and putting its
// configuration back to what a new card of its platform holds.
#include "emulator/fw_resets.h"

#include <string>
#include <vector>

#include "emulator/card_state.h"
#include "emulator/config_model.h"
#include "emulator/event_log.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_registry.h"
#include "emulator/fw_values.h"
#include "emulator/object_store.h"

namespace zep::emu {

namespace {

constexpr std::string_view kFromKey = "reset.running_from";
constexpr std::string_view kUntilKey = "reset.running_until";
constexpr std::string_view kResetUsage = "kor3reset [0|1|2] [<delay in seconds>]";
constexpr std::int64_t kMaxDelay = 3600;

// What the reset type codes mean.
constexpr std::string_view kResetKinds[] = {"hard", "soft", "graceful"};

// Settings that belong to the configuration (the rest of the settings are the
// card's hardware and running state).
constexpr std::string_view kConfigSettings[] = {"nic.enabled", "nic.dhcp", "nic.address", "nic.netmask", "nic.gateway"};

constexpr int kUserGroup = 8;
constexpr int kUserName = 3;
constexpr int kUserPassword = 4;
constexpr int kUserPrivilege = 5;

std::int64_t settingNumber(Database &db, std::string_view key, std::int64_t fallback) {
  return wholeNumber(setting(db, key)).value_or(fallback);
}

FwReply kor3reset(FwContext &context, FwArgs args) {
  if (args.size() > 2) return usageError("ERROR: too many arguments\n", kResetUsage);
  std::int64_t kind = 1;
  if (!args.empty()) {
    auto code = wholeNumber(args[0]);
    if (!code || *code < 0 || *code > 2) {
      return usageError("ERROR: invalid reset type \"" + args[0] + "\"\n", kResetUsage);
    }
    kind = *code;
  }
  std::int64_t delay = 0;
  if (args.size() == 2) {
    auto seconds = wholeNumber(args[1]);
    if (!seconds || *seconds < 0 || *seconds > kMaxDelay) {
      return usageError("ERROR: invalid delay \"" + args[1] + "\" (0 to 3600 seconds)\n", kResetUsage);
    }
    delay = *seconds;
  }
  const std::string name(kResetKinds[kind]);
  scheduleReset(context.db, context.now, delay,
                "ZEP " + name + " reset requested, delay " + std::to_string(delay) + " s");
  if (delay == 0) return fwOk("ZEP " + name + " reset in progress.\n");
  return fwOk("ZEP " + name + " reset will start in " + std::to_string(delay) + " seconds.\n");
}

// The configuration a new card of this platform starts with, built by the
// modules' own seeds in a scratch database.
struct Defaults {
  struct Row {
    std::int64_t group, object, index;
    std::string value;
    std::int64_t writable;
  };
  std::vector<Row> objects;
  std::vector<std::pair<std::string, std::string>> settings;
};

Defaults defaultConfiguration(const PlatformProfile &platform, std::int64_t now) {
  Database scratch(Database::kInMemory);
  scratch.exec(kCoreSchema);
  for (const FwModule *module : fwModules()) {
    if (!module->schema.empty()) scratch.exec(module->schema);
  }
  seedObjects(scratch, platform, objectSeeds());
  FwContext context{scratch, platform, now};
  for (const FwModule *module : fwModules()) {
    if (module->seed != nullptr) module->seed(context);
  }
  Defaults defaults;
  Statement s = scratch.prepare("SELECT grp, obj, idx, value, writable FROM objects");
  while (s.step()) {
    defaults.objects.push_back({s.integer(0), s.integer(1), s.integer(2), s.text(3), s.integer(4)});
  }
  for (std::string_view key : kConfigSettings) {
    if (auto value = scratch.queryText("SELECT value FROM settings WHERE key = ?", key)) {
      defaults.settings.emplace_back(key, *value);
    }
  }
  return defaults;
}

// A login with a name and no password must not let anybody in from the
// network: such an entry keeps its name but loses every privilege.
void lockPasswordlessUsers(Database &db) {
  for (int index = 1; index <= config::kEntries; ++index) {
    auto name =
        db.queryText("SELECT value FROM objects WHERE grp = ? AND obj = ? AND idx = ?", kUserGroup, kUserName, index);
    if (!name || name->empty() || *name == "0") continue;
    auto password = db.queryText("SELECT value FROM objects WHERE grp = ? AND obj = ? AND idx = ?", kUserGroup,
                                 kUserPassword, index);
    if (password && !password->empty()) continue;
    db.run(
        "INSERT INTO objects (grp, obj, idx, value) VALUES (?, ?, ?, '0x0') "
        "ON CONFLICT(grp, obj, idx) DO UPDATE SET value = '0x0'",
        kUserGroup, kUserPrivilege, index);
  }
}

FwReply tolmcresetcfg(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: unexpected argument\n", "tolmcresetcfg");
  const Defaults defaults = defaultConfiguration(context.platform, context.now);
  Database &db = context.db;
  db.run("DELETE FROM objects");
  // The passwords go with their entries: a default configuration has none,
  // and an entry named afresh must not answer to the password of its last user.
  db.run("DELETE FROM config_secrets");
  for (const auto &row : defaults.objects) {
    db.run("INSERT INTO objects (grp, obj, idx, value, writable) VALUES (?, ?, ?, ?, ?)", row.group, row.object,
           row.index, row.value, row.writable);
  }
  for (const auto &[key, value] : defaults.settings) setSetting(db, key, value);
  lockPasswordlessUsers(db);
  recordZepLog(db, context.now, ZepLogCategory::Reset, "ZEP configuration reset to defaults");
  scheduleReset(db, context.now, 0, "ZEP reset after configuration reset");
  return fwOk("ZEP configuration reset to defaults; the ZEP is resetting.\n");
}

constexpr FwCommand kCommands[] = {
    {"kor3reset", kor3reset, kNeedServer, kAllPlatforms, false, "reset the ZEP", kResetUsage},
    {"tolmcresetcfg", tolmcresetcfg, kNeedServer, kAllPlatforms, false, "reset the ZEP configuration to its defaults",
     "tolmcresetcfg"},
};

}  // namespace

void scheduleReset(Database &db, std::int64_t at, std::int64_t delay, std::string_view what) {
  const std::int64_t seconds = settingNumber(db, kResetWindowKey, kDefaultResetSeconds);
  setSetting(db, kFromKey, std::to_string(at + delay));
  setSetting(db, kUntilKey, std::to_string(at + delay + seconds));
  recordZepLog(db, at, ZepLogCategory::Reset, what);
}

bool resetRunning(Database &db, std::int64_t at) {
  const std::int64_t until = settingNumber(db, kUntilKey, 0);
  if (until == 0) return false;
  if (at < settingNumber(db, kFromKey, 0)) return false;
  if (at < until) return true;
  db.run("DELETE FROM settings WHERE key IN (?, ?)", kFromKey, kUntilKey);
  recordZepLog(db, at, ZepLogCategory::Reset, "ZEP reset complete");
  return false;
}

extern const FwModule fwResetsModule{"resets", "", nullptr, kCommands};

}  // namespace zep::emu
