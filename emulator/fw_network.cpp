// getniccfg and setniccfg: the card's own network interface.
#include "emulator/fw_network.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/fw_text.h"

namespace zep::emu {

namespace {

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
    if (part.empty() || part.size() > 3 || ec != std::errc() || ptr != part.data() + part.size() || number > 255)
      return std::nullopt;
    value = (value << 8) | number;
    ++parts;
    if (end == std::string_view::npos) break;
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
  const int modes = options->has('d') + options->has('s') + options->has('o');
  if (modes != 1) return usageError("ERROR: give exactly one of -d, -s and -o\n", kSetUsage);
  Database &db = context.db;
  if (options->has('s')) {
    if (options->positional.size() != 3)
      return usageError("ERROR: -s needs an IP address, a netmask and a gateway\n", kSetUsage);
    const auto &p = options->positional;
    if (auto refused = staticConfigError(p[0], p[1], p[2])) return fwError(fw::kBadArguments, *refused);
    setSetting(db, "nic.enabled", "1");
    setSetting(db, "nic.dhcp", "0");
    setSetting(db, "nic.address", p[0]);
    setSetting(db, "nic.netmask", p[1]);
    setSetting(db, "nic.gateway", p[2]);
    return fwOk("Static IP configuration enabled and modified successfully\n");
  }
  if (!options->positional.empty()) return usageError("ERROR: unexpected argument\n", kSetUsage);
  if (options->has('d')) {
    setSetting(db, "nic.enabled", "1");
    setSetting(db, "nic.dhcp", "1");
    return fwOk("DHCP is now ENABLED\n");
  }
  setSetting(db, "nic.enabled", "0");
  return fwOk("NIC is now DISABLED\n");
}

void seedNetwork(FwContext &context) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDefaults = {{
      {"nic.enabled", "1"},
      {"nic.dhcp", "0"},
      {"nic.address", "192.168.0.120"},
      {"nic.netmask", "255.255.255.0"},
      {"nic.gateway", "192.168.0.1"},
      {"nic.mac", "00:0c:29:5e:4a:10"},
  }};
  for (const auto &[key, value] : kDefaults) setSetting(context.db, key, value);
}

constexpr FwCommand kCommands[] = {
    {"getniccfg", getNicCfg, kNeedLogin, kAllPlatforms, true, "display the current IP configuration", "getniccfg"},
    {"setniccfg", setNicCfg, kNeedConfigure, kAllPlatforms, true, "set NIC configuration info", kSetUsage},
};

}  // namespace

NicConfig loadNic(Database &db) {
  NicConfig nic;
  nic.enabled = setting(db, "nic.enabled", "1") == "1";
  nic.dhcp = setting(db, "nic.dhcp", "0") == "1";
  nic.address = setting(db, "nic.address");
  nic.netmask = setting(db, "nic.netmask");
  nic.gateway = setting(db, "nic.gateway");
  nic.macAddress = setting(db, "nic.mac");
  return nic;
}

extern const FwModule fwNetworkModule = {"network", "", seedNetwork, kCommands};

}  // namespace zep::emu
