// SPDX-License-Identifier: Apache-2.0
// A modular chassis: its modules, their LEDs, the manufacturing mode and the
// chassis sensors (getled, setled, getmodinfo, getmnfgcfg, setmnfgcfg,
// getsensorinfo).
#include "emulator/fw_chassis.h"

#include <string>

#include "emulator/card_sensors.h"
#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// Answers the chassis commands from two sources: fixed tables here, which say which modules and
// sensors exist, and the chassis_modules rows, which hold what can change, such as a module's LED.
// cardModules picks the module list by platform: one server module, or the five of a chassis.
// seedChassis fills the rows from that same chassis list, so on a seeded modular card a name that
// passes findCardModule has a row for the queries and updates to find. Handlers check options
// first, then names and values, and only then build their text or write.
constexpr CardModule kServerModules[] = {{"system", "Server", "7XK2Q31", "ASSET0001"}};

constexpr CardModule kChassisModules[] = {
    {"chassis", "Chassis", "MC18A01", "CH-0001"},  {"server-1", "Server", "SV4K201", "SRV-0001"},
    {"server-2", "Server", "SV4K202", "SRV-0002"}, {"server-3", "Server", "SV4K203", "SRV-0003"},
    {"switch-1", "Switch", "SW2P101", "SW-0001"},
};

// The table is left alone when it exists, so stored LED states survive another run of the schema.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS chassis_modules (
  name TEXT PRIMARY KEY, kind TEXT NOT NULL, led TEXT NOT NULL, power TEXT NOT NULL, health TEXT NOT NULL);
)sql";

constexpr std::string_view kGetLedUsage = "getled [-m <module>] [-l <ledState>]";
constexpr std::string_view kSetLedUsage = "setled [-m <module>] [-l <ledState>] <value>";
constexpr std::string_view kModInfoUsage = "getmodinfo [-m <module>] [-A] [-G <generation>]";
constexpr std::string_view kSetMnfgUsage = "setmnfgcfg <n>";
constexpr std::string_view kSensorUsage = "getsensorinfo [-s <sensor #>] [-G <generation>]";

struct LedState {
  std::string_view number;
  std::string_view name;
};

// The led column holds the names; the numbers are accepted on input only.
constexpr LedState kLedStates[] = {{"0", "off"}, {"1", "on"}, {"2", "blinking"}};

// Matches exactly, so "2" and "blinking" give the same row while "Blinking" gives nullptr.
const LedState *findLedState(std::string_view text) {
  for (const LedState &s : kLedStates)
    if (text == s.number || text == s.name) return &s;
  return nullptr;
}

// The chassis sensors and theirs in the living card's model.
struct Sensor {
  std::string_view name;
  std::string_view sensor;
};

// The order is the numbering of getsensorinfo: the first row is sensor 1, so inserting a row
// renumbers those after it. The second name must be one that sensors::find knows, as its result is
// dereferenced directly.
constexpr Sensor kSensors[] = {
    {"Chassis Ambient Temp", "Inlet Temp"},
    {"Midplane Temp", "Midplane Temp"},
    {"Chassis Fan 1", "CPU Fan"},
    {"Chassis Fan 2", "System Fan"},
    {"12V Rail", "ZEP 12V"},
    {"Chassis Power", "System Power"},
};

// Pads but never cuts, so an overlong text pushes the following columns right and loses nothing.
std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

FwReply unknownModule(std::string_view name) {
  return fwError(fw::kNotFound, "ERROR: invalid module \"" + std::string(name) + "\"\n");
}

// Generations of chassis management the firmware answers for.
bool validGeneration(const FwOptions &options) {
  // Leaving out -G is as good as a valid one. The generation is only checked; the output does not
  // depend on it.
  return !options.has('G') || options.value('G') == "1" || options.value('G') == "2";
}

FwReply getLed(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "m:l:", error);
  if (!options) return usageError(error, kGetLedUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kGetLedUsage);
  // A bad module name is refused here, because the row filter below would just print an empty
  // table for it.
  if (options->has('m') && findCardModule(context.platform, options->value('m')) == nullptr)
    return unknownModule(options->value('m'));
  const LedState *only = nullptr;
  // A null state later means no filter, so it may only be left when -l is absent; an unknown state
  // returns here and cannot pass for that.
  if (options->has('l') && (only = findLedState(options->value('l'))) == nullptr)
    return fwError(fw::kBadArguments, "ERROR: invalid LED state \"" + options->value('l') + "\"\n");
  FwText text;
  text.line("Module      LED State");
  // Rows come in the order they were seeded, that of kChassisModules, and not by name.
  Statement s = context.db.prepare("SELECT name, led FROM chassis_modules ORDER BY rowid");
  while (s.step()) {
    if (options->has('m') && s.text(0) != options->value('m')) continue;
    if (only != nullptr && s.text(1) != only->name) continue;
    text.line(padded(s.text(0), 12) + s.text(1));
  }
  return fwOk(text.take());
}

FwReply setLed(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "m:l:", error);
  if (!options) return usageError(error, kSetLedUsage);
  std::string value = options->has('l') ? options->value('l') : std::string();
  // The state may come by -l or as the bare argument, but exactly once: "-l 1 2", "1 2" and no
  // state at all are refused. An empty -l value counts as not given.
  if (options->positional.size() > 1 || (options->positional.size() == 1 && !value.empty()) ||
      (options->positional.empty() && value.empty()))
    return usageError("ERROR: give one LED state\n", kSetLedUsage);
  if (value.empty()) value = options->positional.front();
  const std::string module = options->has('m') ? options->value('m') : "chassis";
  // The update below would touch no row for an unknown name, and the reply would still report the
  // LED as set.
  if (findCardModule(context.platform, module) == nullptr) return unknownModule(module);
  const LedState *state = findLedState(value);
  if (state == nullptr) return fwError(fw::kBadArguments, "ERROR: invalid LED state \"" + value + "\"\n");
  // The name is stored whichever form was typed, since getled filters and prints by name.
  context.db.run("UPDATE chassis_modules SET led = ? WHERE name = ?", state->name, module);
  return fwOk("LED of module " + module + " is now " + std::string(state->name) + "\n");
}

FwReply getModInfo(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "m:AG:", error);
  if (!options) return usageError(error, kModInfoUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kModInfoUsage);
  if (!validGeneration(*options))
    return fwError(fw::kBadArguments, "ERROR: invalid generation \"" + options->value('G') + "\"\n");
  if (options->has('m') && findCardModule(context.platform, options->value('m')) == nullptr)
    return unknownModule(options->value('m'));
  FwText text(options->has('A'));
  text.label("Module      Type      Presence  Power  Health  Svc Tag");
  // The left join keeps a module that has no service tag and shows its tag as empty; an inner join
  // would drop the module from the list.
  Statement s = context.db.prepare(
      "SELECT m.name, m.kind, m.power, m.health, COALESCE(t.value, '') FROM chassis_modules m "
      "LEFT JOIN tags t ON t.module = m.name AND t.kind = 'service' ORDER BY m.rowid");
  while (s.step()) {
    if (options->has('m') && s.text(0) != options->value('m')) continue;
    if (text.bare()) {
      text.line(s.text(0) + " " + s.text(1) + " Present " + s.text(2) + " " + s.text(3) + " " + s.text(4));
    } else {
      text.line(padded(s.text(0), 12) + padded(s.text(1), 10) + "Present   " + padded(s.text(2), 7) +
                padded(s.text(3), 8) + s.text(4));
    }
  }
  return fwOk(text.take());
}

FwReply getMnfgCfg(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: getmnfgcfg takes no arguments\n", "getmnfgcfg");
  return fwOk("Manufacturing configuration mode = " + setting(context.db, "mnfg.mode", "0") + "\n");
}

FwReply setMnfgCfg(FwContext &context, FwArgs args) {
  if (args.size() != 1) return usageError("ERROR: one mode is needed\n", kSetMnfgUsage);
  // Compared as text, so "01" is refused and what is stored is exactly 0 or 1.
  if (args[0] != "0" && args[0] != "1")
    return fwError(fw::kBadArguments, "ERROR: invalid mode \"" + args[0] + "\" (0 or 1)\n");
  setSetting(context.db, "mnfg.mode", args[0]);
  return fwOk("Manufacturing configuration mode set to " + args[0] + "\n");
}

FwReply getSensorInfo(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "s:G:", error);
  if (!options) return usageError(error, kSensorUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kSensorUsage);
  if (!validGeneration(*options))
    return fwError(fw::kBadArguments, "ERROR: invalid generation \"" + options->value('G') + "\"\n");
  size_t first = 0, last = std::size(kSensors);
  if (options->has('s')) {
    const std::string number = options->value('s');
    size_t chosen = 0;
    // Comparing texts instead of parsing refuses "03", "3x" and an empty number. For "3" chosen
    // becomes 3 and the loop below runs from 2 up to but not including 3, one row; 0 means no
    // match.
    for (size_t i = 0; i < std::size(kSensors); ++i)
      if (number == std::to_string(i + 1)) chosen = i + 1;
    if (chosen == 0) return fwError(fw::kNotFound, "ERROR: invalid sensor number \"" + number + "\"\n");
    first = chosen - 1;
    last = chosen;
  }
  FwText text;
  text.line("Sensor  Name                  Reading     Status");
  for (size_t i = first; i < last; ++i) {
    const SensorReading r = sensorReading(context.db, *sensors::find(kSensors[i].sensor), context.now);
    const std::string reading = sensors::shown(*r.sensor, r.value) + " " + std::string(r.sensor->unit);
    text.line(padded(std::to_string(i + 1), 8) + padded(kSensors[i].name, 22) + padded(reading, 12) +
              std::string(sensors::statusText(r.level)));
  }
  return fwOk(text.take());
}

void seedChassis(FwContext &context) {
  if (!context.platform.modular) return;
  // Replacing by the primary key lets a second seeding reset each module to LED off, power ON and
  // health OK without duplicates.
  for (const CardModule &module : kChassisModules)
    context.db.run("INSERT OR REPLACE INTO chassis_modules (name, kind, led, power, health) VALUES (?, ?, ?, ?, ?)",
                   module.name, module.kind, "off", "ON", "OK");
  setSetting(context.db, "mnfg.mode", "0");
}

constexpr FwCommand kCommands[] = {
    {"getled", getLed, kNeedLogin, kPeloMc, true, "display the LED settings on a module", kGetLedUsage},
    {"setled", setLed, kNeedConfigure, kPeloMc, true, "set the state of the LEDs on a module", kSetLedUsage},
    {"getmodinfo", getModInfo, kNeedLogin, kPeloMc, true, "get module configuration and status information",
     kModInfoUsage},
    {"getmnfgcfg", getMnfgCfg, kNeedLogin, kPeloMc, true, "display manufacturing configuration mode", "getmnfgcfg"},
    {"setmnfgcfg", setMnfgCfg, kNeedConfigure, kPeloMc, true, "set manufacturing configuration mode", kSetMnfgUsage},
    {"getsensorinfo", getSensorInfo, kNeedLogin, kPeloMc, true, "get sensor status for the specified sensors",
     kSensorUsage},
};

}  // namespace

// Both arrays are static, so the span, and the pointers findCardModule takes from it, stay valid
// for the whole run.
std::span<const CardModule> cardModules(const PlatformProfile &platform) {
  if (platform.modular) return kChassisModules;
  return kServerModules;
}

// A name of the other platform kind gives nullptr too, such as "server-1" on a card that is not
// modular.
const CardModule *findCardModule(const PlatformProfile &platform, std::string_view name) {
  for (const CardModule &module : cardModules(platform))
    if (module.name == name) return &module;
  return nullptr;
}

extern const FwModule fwChassisModule = {"chassis", kSchema, seedChassis, kCommands};

}  // namespace zep::emu
