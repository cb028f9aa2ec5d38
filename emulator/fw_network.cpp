// SPDX-License-Identifier: Apache-2.0
// getniccfg and setniccfg: the card's own network interface.
#include "emulator/fw_network.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

// The objects of cfgLanNetworking and cfgCurrentLanNetworking.
namespace nic {
// Shows and changes the interface through rows of the objects table, addressed by group, object
// and index 0. The setter writes only the settings group; the triggers in the schema then work out
// the running group, which no C++ code here writes. One loader reads the settings, and the other
// starts from it and replaces what the running group holds. The trigger SQL repeats these group
// and object numbers as literals, so both places must change together.
constexpr int kGroup = 4;
constexpr int kEnable = 2;
constexpr int kAddress = 3;
constexpr int kNetmask = 4;
constexpr int kGateway = 5;
constexpr int kUseDhcp = 6;
constexpr int kCurrentGroup = 5;
constexpr int kCurrentAddress = 2;
constexpr int kCurrentNetmask = 3;
constexpr int kCurrentGateway = 4;
constexpr int kCurrentDhcpWasUsed = 5;
}  // namespace nic

// cfgCurrentLanNetworking follows cfgLanNetworking, whoever writes it (config
// by number or by name, setniccfg, a configuration reset) and whenever either
// group's rows are created: current objects 2 to 4 (address, netmask, gateway)
// are settings 3 to 5, and 5 (DHCP was used) is setting 6 while the interface
// is on.
constexpr std::string_view kSchema = R"sql(
CREATE TRIGGER IF NOT EXISTS nic_running_follows_settings AFTER UPDATE OF value ON objects
  WHEN NEW.grp = 4 AND NEW.idx = 0
BEGIN
  UPDATE objects SET value = CASE
      WHEN COALESCE((SELECT e.value FROM objects e WHERE e.grp = 4 AND e.obj = 2 AND e.idx = 0), '0')
             NOT IN ('1', 'TRUE')
        THEN CASE objects.obj WHEN 5 THEN '0' ELSE '0.0.0.0' END
      WHEN objects.obj = 5
        THEN CASE WHEN (SELECT d.value FROM objects d WHERE d.grp = 4 AND d.obj = 6 AND d.idx = 0)
                         IN ('1', 'TRUE') THEN '1' ELSE '0' END
      ELSE COALESCE((SELECT s.value FROM objects s WHERE s.grp = 4 AND s.obj = objects.obj + 1 AND s.idx = 0), '')
    END
  WHERE grp = 5 AND idx = 0 AND obj BETWEEN 2 AND 5;
END;
-- New rows of either group (a new card, a configuration reset) take the
-- same way: a write of cfgNicEnable with its own value.
CREATE TRIGGER IF NOT EXISTS nic_running_seeded AFTER INSERT ON objects
  WHEN NEW.grp IN (4, 5) AND NEW.idx = 0
BEGIN
  UPDATE objects SET value = value WHERE grp = 4 AND obj = 2 AND idx = 0;
END;
)sql";

// A missing row reads as an empty text, which isTrue then takes as off.
std::string objectValue(Database &db, int group, int object) {
  return db.queryText("SELECT value FROM objects WHERE grp = ? AND obj = ? AND idx = 0", group, object).value_or("");
}

// The triggers test for the same two spellings, in the same case. A spelling accepted in one place
// only would let the settings and the running state disagree.
bool isTrue(const std::string &value) { return value == "1" || value == "TRUE"; }

// This only updates: a row that does not exist is not created. Each update of a settings row also
// fires the trigger that refreshes the running group.
void setNicObject(Database &db, int object, std::string_view value) {
  db.run("UPDATE objects SET value = ? WHERE grp = ? AND obj = ? AND idx = 0", value, nic::kGroup, object);
}

constexpr std::string_view kSetUsage = "setniccfg -d | -s <ipAddress> <netmask> <gateway> | -o";

std::optional<std::uint32_t> parseAddress(std::string_view text) {
  std::uint32_t value = 0;
  int parts = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('.', at);
    const std::string_view part = text.substr(at, end == std::string_view::npos ? end : end - at);
    unsigned number = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
    // from_chars takes no sign or leading blank for an unsigned number, and the ptr test refuses
    // leftovers such as "1a". Leading zeros stay decimal, so "010" is 10, but a part of four
    // digits is refused.
    if (part.empty() || part.size() > 3 || ec != std::errc() || ptr != part.data() + part.size() || number > 255)
      return std::nullopt;
    value = (value << 8) | number;
    ++parts;
    if (end == std::string_view::npos) break;
    // A dot after the fourth part is refused here, so "1.2.3.4." fails as well as a fifth part.
    if (parts == 4) return std::nullopt;
    at = end + 1;
  }
  if (parts != 4) return std::nullopt;
  return value;
}

bool contiguousMask(std::uint32_t mask) { return mask != 0 && ((~mask + 1) & ~mask) == 0; }

// Why a static configuration is refused, or nothing when it is sound.
std::optional<std::string> staticConfigError(std::string_view ip, std::string_view mask, std::string_view gw) {
  const auto address = parseAddress(ip);
  if (!address) return "ERROR: invalid IP address \"" + std::string(ip) + "\"\n";
  const auto netmask = parseAddress(mask);
  if (!netmask || !contiguousMask(*netmask)) return "ERROR: invalid netmask \"" + std::string(mask) + "\"\n";
  const auto gateway = parseAddress(gw);
  if (!gateway) return "ERROR: invalid gateway \"" + std::string(gw) + "\"\n";
  const std::uint32_t host = *address & ~*netmask;
  if (*address == 0 || host == 0 || host == (~*netmask)) {
    return "ERROR: IP address \"" + std::string(ip) + "\" is not a host address of its subnet\n";
  }
  if ((*gateway & *netmask) != (*address & *netmask) || *gateway == *address)
    return "ERROR: gateway \"" + std::string(gw) + "\" is not on the subnet of the IP address\n";
  return std::nullopt;
}

FwReply getNicCfg(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: getniccfg takes no arguments\n", "getniccfg");
  // These are the settings, not the running values, so an interface that is off still shows its
  // stored address.
  const NicConfig nic = loadNic(context.db);
  FwText text;
  text.section("Network settings");
  text.field("NIC Enabled", nic.enabled ? "1" : "0");
  text.field("DHCP Enabled", nic.dhcp ? "1" : "0");
  text.field("IP Address", nic.address);
  text.field("Subnet Mask", nic.netmask);
  text.field("Gateway", nic.gateway);
  text.field("MAC Address", nic.macAddress);
  return fwOk(text.take());
}

FwReply setNicCfg(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "dso", error);
  if (!options) return usageError(error, kSetUsage);
  // Repeating a flag does not raise the sum, because the scan keeps one entry for each letter: "-d
  // -d" counts as 1.
  const int modes = options->has('d') + options->has('s') + options->has('o');
  if (modes != 1) return usageError("ERROR: give exactly one of -d, -s and -o\n", kSetUsage);
  Database &db = context.db;
  if (options->has('s')) {
    if (options->positional.size() != 3)
      return usageError("ERROR: -s needs an IP address, a netmask and a gateway\n", kSetUsage);
    const auto &p = options->positional;
    // All three values are checked before the first write, so a refusal leaves the configuration
    // as it was.
    if (auto refused = staticConfigError(p[0], p[1], p[2])) return fwError(fw::kBadArguments, *refused);
    setNicObject(db, nic::kEnable, "1");
    setNicObject(db, nic::kUseDhcp, "0");
    setNicObject(db, nic::kAddress, p[0]);
    setNicObject(db, nic::kNetmask, p[1]);
    setNicObject(db, nic::kGateway, p[2]);
    return fwOk("Static IP configuration enabled and modified successfully\n");
  }
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kSetUsage);
  if (options->has('d')) {
    // The static address, netmask and gateway stay stored and are still what the running group
    // takes over.
    setNicObject(db, nic::kEnable, "1");
    setNicObject(db, nic::kUseDhcp, "1");
    return fwOk("DHCP is now ENABLED\n");
  }
  setNicObject(db, nic::kEnable, "0");
  return fwOk("NIC is now DISABLED\n");
}

// The settings are the configuration's (config_defaults.cpp); the hardware
// brings its MAC address.
void seedNetwork(FwContext &context) { setSetting(context.db, "nic.mac", "00:0c:29:5e:4a:10"); }

constexpr FwCommand kCommands[] = {
    {"getniccfg", getNicCfg, kNeedLogin, kAllPlatforms, true, "display the current IP configuration", "getniccfg"},
    {"setniccfg", setNicCfg, kNeedConfigure, kAllPlatforms, true, "set NIC configuration info", kSetUsage},
};

}  // namespace

NicConfig loadNic(Database &db) {
  NicConfig nic;
  nic.enabled = isTrue(objectValue(db, nic::kGroup, nic::kEnable));
  nic.dhcp = isTrue(objectValue(db, nic::kGroup, nic::kUseDhcp));
  nic.address = objectValue(db, nic::kGroup, nic::kAddress);
  nic.netmask = objectValue(db, nic::kGroup, nic::kNetmask);
  nic.gateway = objectValue(db, nic::kGroup, nic::kGateway);
  nic.macAddress = setting(db, "nic.mac");
  return nic;
}

// The enable flag and the MAC address have no running counterpart and stay as loadNic read them.
NicConfig runningNic(Database &db) {
  NicConfig nic = loadNic(db);
  nic.dhcp = isTrue(objectValue(db, nic::kCurrentGroup, nic::kCurrentDhcpWasUsed));
  nic.address = objectValue(db, nic::kCurrentGroup, nic::kCurrentAddress);
  nic.netmask = objectValue(db, nic::kCurrentGroup, nic::kCurrentNetmask);
  nic.gateway = objectValue(db, nic::kCurrentGroup, nic::kCurrentGateway);
  return nic;
}

// The schema holds only triggers, so the objects table must already exist when it is run.
extern const FwModule fwNetworkModule = {"network", kSchema, seedNetwork, kCommands};

}  // namespace zep::emu
