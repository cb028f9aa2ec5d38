// SPDX-License-Identifier: Apache-2.0
// getsysinfo, getfanspeed and getpwrinfo: what the card knows about itself
// and the server it sits in.
#include <array>
#include <string>

#include "emulator/card_sensors.h"
#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_network.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// Answers three queries about the card and its server, building each reply in an FwText that
// prints bare lines under -A. getsysinfo picks sections from a table and lets each one read its
// own settings, properties and objects; getfanspeed asks the sensor model for the current
// readings; getpwrinfo prints fixed rows. The schema adds no tables: its triggers keep the values
// shared by properties and objects in step, so both tables must exist before it runs. The seed
// supplies the settings that the sections show.
constexpr std::string_view kSysinfoUsage = "getsysinfo [-d] [-r] [-w] [-s] [-A] [-c]";
constexpr std::string_view kFanUsage = "getfanspeed [-A] [-f <fan>]";
constexpr std::string_view kPowerUsage = "getpwrinfo [-A]";

// The card's firmware version and its name are each kept once and shown in
// two ways: the version is the firmware property (a firmware update sets it)
// and idZepVersionInfo follows it; the name is the object idZepName (config
// writes it) and the property CARD_NAME follows it.
constexpr std::string_view kSchema = R"sql(
CREATE TRIGGER IF NOT EXISTS version_object_follows_firmware AFTER UPDATE OF value ON properties
  WHEN NEW.name = 'FIRMWARE_REVISION'
BEGIN
  UPDATE objects SET value = NEW.value WHERE grp = 1 AND obj = 5 AND idx = 0;
END;
CREATE TRIGGER IF NOT EXISTS version_object_seeded AFTER INSERT ON objects
  WHEN NEW.grp = 1 AND NEW.obj = 5 AND NEW.idx = 0
    AND EXISTS (SELECT 1 FROM properties WHERE name = 'FIRMWARE_REVISION')
BEGIN
  UPDATE objects SET value = (SELECT value FROM properties WHERE name = 'FIRMWARE_REVISION')
    WHERE grp = 1 AND obj = 5 AND idx = 0;
END;
CREATE TRIGGER IF NOT EXISTS card_name_property_follows_object AFTER UPDATE OF value ON objects
  WHEN NEW.grp = 1 AND NEW.obj = 6 AND NEW.idx = 0
BEGIN
  INSERT INTO properties (name, value) VALUES ('CARD_NAME', NEW.value)
    ON CONFLICT(name) DO UPDATE SET value = excluded.value;
END;
CREATE TRIGGER IF NOT EXISTS card_name_property_seeded AFTER INSERT ON objects
  WHEN NEW.grp = 1 AND NEW.obj = 6 AND NEW.idx = 0
BEGIN
  INSERT INTO properties (name, value) VALUES ('CARD_NAME', NEW.value)
    ON CONFLICT(name) DO UPDATE SET value = excluded.value;
END;
)sql";

// The managed server's names are the objects of ifcZepManagedNodeOs, which
// setzep and "config" both write.
constexpr int kManagedNodeGroup = 17;
constexpr int kManagedNodeHostName = 2;
constexpr int kManagedNodeOsName = 3;

// A row that is missing and one that holds an empty string look the same to the reader: both give
// "(none)".
std::string managedNodeName(Database &db, int object) {
  auto value =
      db.queryText("SELECT value FROM objects WHERE grp = ? AND obj = ? AND idx = 0", kManagedNodeGroup, object);
  return value && !value->empty() ? *value : "(none)";
}

// The addresses come from runningNic while the DHCP flag comes from loadNic, so the two are
// separate lookups and nic.dhcp is not what is shown.
void zepSection(FwContext &context, FwText &text) {
  Database &db = context.db;
  const NicConfig nic = runningNic(db);
  text.section("ZEP Information");
  text.field("Firmware Version", property(db, "FIRMWARE_REVISION").value_or("") + " (Build " +
                                     property(db, "FIRMWARE_BUILD").value_or("") + ")");
  text.field("Platform", context.platform.zepName);
  text.field("Current IP Address", nic.address);
  text.field("Current IP Gateway", nic.gateway);
  text.field("Current IP Netmask", nic.netmask);
  text.field("DHCP Enabled", loadNic(db).dhcp ? "1" : "0");
  text.field("MAC Address", nic.macAddress);
}

void systemSection(FwContext &context, FwText &text) {
  Database &db = context.db;
  text.section("System Information");
  text.field("System Model", setting(db, "system.model"));
  text.field("System BIOS Version", setting(db, "system.bios"));
  text.field("Host Name", managedNodeName(db, kManagedNodeHostName));
  text.field("OS Name", managedNodeName(db, kManagedNodeOsName));
  text.field("Power Status", setting(db, "system.power", "ON"));
}

void watchdogSection(FwContext &context, FwText &text) {
  Database &db = context.db;
  text.section("Watchdog Information");
  text.field("Recovery Action", setting(db, "watchdog.action", "None"));
  text.field("Present countdown value", setting(db, "watchdog.present", "0") + " seconds");
  text.field("Initial countdown value", setting(db, "watchdog.initial", "0") + " seconds");
}

// The chassis_modules table is not created by this module's schema, so this section relies on
// another one having been applied first.
void chassisSection(FwContext &context, FwText &text) {
  Database &db = context.db;
  text.section("Chassis Information");
  text.field("Chassis Model", setting(db, "chassis.model"));
  text.field("Chassis Name", setting(db, "chassis.name"));
  auto modules = db.queryInt("SELECT COUNT(*) FROM chassis_modules");
  text.field("Modules Present", std::to_string(modules.value_or(0)));
}

// One row for each block of the report. Adding a section takes a printer, a row in the table
// below, and its letters in the option string that getSysinfo scans.
struct SysinfoSection {
  std::string_view options;  // any of these selects it
  void (*print)(FwContext &, FwText &);
  bool byDefault;
};

// The order here is the order of the output, whatever order the options come in. The first row
// answers to both -d and -r, and giving both still prints it once.
constexpr SysinfoSection kSections[] = {
    {"dr", zepSection, true},
    {"s", systemSection, true},
    {"w", watchdogSection, true},
    {"c", chassisSection, false},
};

FwReply getSysinfo(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "drwsAc", error);
  if (!options) return usageError(error, kSysinfoUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kSysinfoUsage);
  // Refused before anything is printed, so "-s -c" on a card that is not modular gives only the
  // error and no system section.
  if (options->has('c') && !context.platform.modular)
    return fwError(fw::kNotSupported, "ERROR: -c is only valid on a modular chassis\n");
  // A first pass is needed because the defaults apply only when no section at all was asked for.
  // -A belongs to no row, so "-A" alone still prints the three default sections.
  bool chosen = false;
  for (const auto &s : kSections)
    for (char c : s.options) chosen = chosen || options->has(c);
  FwText text(options->has('A'));
  for (const auto &s : kSections) {
    // With "-s", chosen is true, so the defaults drop out and only the system row is wanted. With
    // no section letter, byDefault alone decides, which leaves the chassis out.
    bool wanted = !chosen && s.byDefault;
    for (char c : s.options) wanted = wanted || options->has(c);
    if (wanted) s.print(context, text);
  }
  return fwOk(text.take());
}

// The server's fans and their sensors in the living card's model.
struct Fan {
  std::string_view name;
  std::string_view sensor;
};

// The position in this table is the fan number: "-f 2" is the System fan. The second name is the
// key into the sensor model and has to match a sensor there exactly.
constexpr Fan kFans[] = {{"CPU", "CPU Fan"}, {"System", "System Fan"}, {"Power Supply", "Power Supply Fan"}};

FwReply getFanSpeed(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "Af:", error);
  if (!options) return usageError(error, kFanUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kFanUsage);
  // The half-open range covers all fans unless -f narrows it to one: "-f 2" gives first 1 and last
  // 2, so the loop runs once with i = 1.
  size_t first = 0, last = std::size(kFans);
  if (options->has('f')) {
    const std::string fan = options->value('f');
    // Exactly one digit from 1 to the size of the table is accepted, so "0", "4", "02" and an
    // empty value are refused. Comparing a single character works only while the table has at most
    // nine fans.
    if (fan.size() != 1 || fan[0] < '1' || fan[0] > static_cast<char>('0' + std::size(kFans)))
      return fwError(fw::kNotFound, "ERROR: invalid fan number \"" + fan + "\"\n");
    first = static_cast<size_t>(fan[0] - '1');
    last = first + 1;
  }
  FwText text(options->has('A'));
  text.label("Fan  Name           Speed      Status");
  for (size_t i = first; i < last; ++i) {
    std::string name(kFans[i].name);
    // Pads the name to its column for the table form; the bare form below uses the name without
    // padding. A name over 14 characters would be cut here.
    name.resize(14, ' ');
    // The result of find is dereferenced without a test, so each sensor name in kFans must be
    // known to the model. The reading is taken at the context's time.
    const SensorReading r = sensorReading(context.db, *sensors::find(kFans[i].sensor), context.now);
    const std::string rpm = sensors::shown(*r.sensor, r.value);
    const std::string status(sensors::statusText(r.level));
    const std::string line = text.bare()
                                 ? std::to_string(i + 1) + " " + std::string(kFans[i].name) + " " + rpm + " " + status
                                 : std::to_string(i + 1) + "    " + name + " " + rpm + " RPM   " + status;
    text.line(line);
  }
  return fwOk(text.take());
}

// The context has no name because nothing in it is used: the rows are constants, and switching a
// supply with setps does not change them.
FwReply getPwrInfo(FwContext &, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "A", error);
  if (!options) return usageError(error, kPowerUsage);
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kPowerUsage);
  FwText text(options->has('A'));
  text.label("Supply  State     Input  Capacity  Status");
  text.line(text.bare() ? "1 Present AC 450 OK" : "PS 1    Present   AC     450 W     OK");
  text.line(text.bare() ? "2 Present AC 450 OK" : "PS 2    Present   AC     450 W     OK");
  return fwOk(text.take());
}

void seedSysinfo(FwContext &context) {
  // The size must follow the list: an extra entry does not compile, while a removed one leaves a
  // pair with an empty key that the loop below would still store.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDefaults = {{
      {"system.model", "ZS-2650 Server"},
      {"system.bios", "A07"},
      {"system.power", "ON"},
      {"watchdog.action", "None"},
      {"watchdog.present", "0"},
      {"watchdog.initial", "0"},
      {"chassis.model", "MC-1800 Modular Chassis"},
  }};
  for (const auto &[key, value] : kDefaults) setSetting(context.db, key, value);
  setSetting(context.db, "chassis.name", "chassis-01");
}

// getsysinfo is the one row that declares an effect, and it declares reading only; a section
// printer that wrote to the database would make that untrue.
constexpr FwCommand kCommands[] = {
    {"getsysinfo",
     getSysinfo,
     kNeedLogin,
     kAllPlatforms,
     true,
     "display general ZEP and system information",
     kSysinfoUsage,
     {},
     FwEffect::kReadsOnly},
    {"getfanspeed", getFanSpeed, kNeedLogin, kAllPlatforms, true, "display the speeds of the server fans", kFanUsage},
    {"getpwrinfo", getPwrInfo, kNeedLogin, kAllPlatforms, true, "display the state of the power supplies", kPowerUsage},
};

}  // namespace

// A const object at namespace scope is private to its source file by default. The extern gives it
// the external linkage that the registry's declaration needs in order to link.
extern const FwModule fwSysinfoModule = {"sysinfo", kSchema, seedSysinfo, kCommands};

}  // namespace zep::emu
