// SPDX-License-Identifier: Apache-2.0
// The card's configuration database: every group and object the tool knows,
// seeded per platform into the numbered object store, and "getoid", through
// which a Korva 4 card describes its own groups and objects by name.
//
// Passwords are kept apart: a value written to a secret object moves to
// config_secrets and the object itself reads back empty, by number or by name.
#include <cstdio>
#include <map>
#include <string>

#include "emulator/config_defaults.h"
#include "emulator/config_model.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_values.h"

namespace zep::emu {

namespace {

// Fills the object store from the tables in config::groups() and answers getoid from the same
// tables plus the stored values. Seeding also records which objects are secret, and the trigger
// below consults that list when a value is updated: a non-empty value is copied to config_secrets,
// then blanked in objects. The blanking is itself an update, but its empty value fails the WHEN
// test, so the trigger does not act on it again. getoid checks its options and hands over to
// listGroups or describeGroup.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS config_secret_objects (
  grp INTEGER NOT NULL, obj INTEGER NOT NULL, PRIMARY KEY (grp, obj));
CREATE TABLE IF NOT EXISTS config_secrets (
  grp INTEGER NOT NULL, obj INTEGER NOT NULL, idx INTEGER NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (grp, obj, idx));
CREATE TRIGGER IF NOT EXISTS config_secret_kept AFTER UPDATE OF value ON objects
  WHEN NEW.value <> '' AND EXISTS (
    SELECT 1 FROM config_secret_objects s WHERE s.grp = NEW.grp AND s.obj = NEW.obj)
BEGIN
  INSERT OR REPLACE INTO config_secrets (grp, obj, idx, value)
    VALUES (NEW.grp, NEW.obj, NEW.idx, NEW.value);
  UPDATE objects SET value = '' WHERE grp = NEW.grp AND obj = NEW.obj AND idx = NEW.idx;
END;
)sql";

constexpr std::string_view kUsage = "getoid -t | -g <group> [-i <index>]";

// INSERT OR IGNORE leaves an existing row as it is, so seeding over a filled store changes no
// value.
void seedConfig(FwContext &context) {
  Database &db = context.db;
  for (const config::Group &group : config::groups()) {
    // A group with indexMax 0 gets the single index 0; one with indexMax 16 gets 1 to 16 and no 0.
    const int first = group.indexMax == 0 ? 0 : 1;
    for (int index = first; index <= group.indexMax; ++index) {
      for (const config::Object &object : group.objects) {
        // Platform objects (type, name, number) are the core's, seeded before.
        db.run("INSERT OR IGNORE INTO objects (grp, obj, idx, value, writable) VALUES (?, ?, ?, ?, ?)", group.id,
               object.id, index, config::defaultValue(group, object, index, context.platform),
               (object.access & config::kWritable) ? 1 : 0);
      }
    }
    for (const config::Object &object : group.objects)
      if (config::isSecret(group, object))
        db.run("INSERT OR IGNORE INTO config_secret_objects (grp, obj) VALUES (?, ?)", group.id, object.id);
  }
}

// Two hex digits and a blank per number, low byte only: {4, 16, 300} gives "04 10 2c ".
std::string hexLine(std::initializer_list<int> numbers) {
  std::string line;
  char piece[8];
  for (int n : numbers) {
    std::snprintf(piece, sizeof piece, "%02x ", n & 0xff);
    line += piece;
  }
  return line;
}

FwReply listGroups() {
  std::string reply;
  for (const config::Group &g : config::groups()) {
    std::string line = hexLine({g.id, g.indexMax, g.anchorObjectId});
    line += g.name;
    reply += line + "\n";
  }
  return fwOk(std::move(reply));
}

FwReply describeGroup(FwContext &context, const std::string &name, const FwOptions &options) {
  const config::Group *group = config::findGroup(name);
  if (group == nullptr) return fwError(fw::kNotFound, "ERROR: group \"" + name + "\" not found\n");
  // Without -i the index is 0, which the check below accepts for an unindexed group and refuses
  // for an indexed one.
  std::optional<int> index = options.has('i') ? wholeNumber<int>(options.value('i')) : 0;
  const bool valid = index && (group->indexMax == 0 ? *index == 0 : *index >= 1 && *index <= group->indexMax);
  if (!valid) {
    return fwError(fw::kNotFound, "ERROR: index \"" + options.value('i') + "\" is not valid for group " + name + "\n");
  }
  // Values are gathered by object id first, so the reply follows the order of group->objects and
  // not that of the query.
  std::map<int, std::string> values;
  Statement s = context.db.prepare("SELECT obj, value FROM objects WHERE grp = ? AND idx = ?");
  s.bind(1, group->id).bind(2, *index);
  while (s.step()) values[static_cast<int>(s.integer(0))] = s.text(1);
  std::string reply;
  // The card describes its named objects only; its internal ones stay hidden.
  for (const config::Object &o : group->objects) {
    auto value = values.find(o.id);
    if (o.name.empty() || value == values.end()) continue;
    std::string line = hexLine({group->id, *index, o.id, o.kind, o.flags, o.access});
    line += o.name;
    line += ' ';
    // A secret prints as blank whatever its row holds.
    line += config::isSecret(*group, o) ? std::string() : value->second;
    // The 1 counts the newline. The listing ends before the first line that would pass kMaxReply,
    // so the reply holds whole lines.
    if (reply.size() + line.size() + 1 > kMaxReply) break;
    reply += line + "\n";
  }
  return fwOk(std::move(reply));
}

FwReply getoid(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "tg:i:", error);
  if (!options) return fwError(fw::kBadArguments, error);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kUsage);
  // -t stands alone, while -g may come with -i; other mixes fall through to the usage error.
  if (options->has('t') && !options->has('g') && !options->has('i')) return listGroups();
  if (options->has('g') && !options->has('t')) return describeGroup(context, options->value('g'), *options);
  return usageError("ERROR: give -t, or -g with a group name\n", kUsage);
}

constexpr FwCommand kCommands[] = {
    {"getoid",
     getoid,
     kNeedLogin,
     kKorva4,
     false,
     "describe configuration groups and objects",
     kUsage,
     {},
     FwEffect::kReadsOnly},
};

}  // namespace

// A const at namespace scope has internal linkage in C++; this declaration gives the definition
// below external linkage.
extern const FwModule fwConfigModule;
const FwModule fwConfigModule = {"config", kSchema, seedConfig, kCommands};

}  // namespace zep::emu
