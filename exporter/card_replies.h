// SPDX-License-Identifier: Apache-2.0
// Readers of the card's replies: each takes the firmware's text and returns
// what the metrics need, or nothing for a reply it does not recognise.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zep::exporter {

struct SensorReading {
  std::string name;
  std::string type;  // "fan", "temperature", "voltage", "power_supply"
  std::string unit;  // "rpm", "celsius", "volts", "watts"
  double value = 0;
  std::string status;  // as the card says it: "OK", "Critical", ...
  std::optional<double> lowerCritical, upperCritical;
};

struct LogEntry {
  std::uint64_t number = 0;
  double timestamp = 0;  // unix seconds
  std::string severity;  // the SEL's; empty in the ZEP log
};

// "Name   = value" lines (getsysinfo).
std::map<std::string, std::string> readFields(std::string_view reply);
// getfanspeed's table.
std::vector<SensorReading> readFans(std::string_view reply);
// getpwrinfo's table: each supply's capacity in watts.
std::vector<SensorReading> readPowerSupplies(std::string_view reply);
// getk3sensors -A -E: "n,name,reading,units,status,lower,upper".
std::vector<SensorReading> readBoardSensors(std::string_view reply);
// "Total SEL Records: N" or "Total Records: N".
std::optional<std::uint64_t> readTotal(std::string_view reply);
// The first record of a -A listing: "n|YYYY-MM-DD hh:mm:ss|severity|..."
// (SEL) or "0xN|YYYY-MM-DD hh:mm:ss|category|..." (ZEP log).
std::optional<LogEntry> readFirstRecord(std::string_view reply, bool sel);
// getssninfo: the count of " N VALID".
std::optional<std::uint64_t> readActiveSessions(std::string_view reply);
// sslcertview's "Valid To : Mon dd hh:mm:ss yyyy GMT", unix seconds.
std::optional<double> readCertificateField(std::string_view reply, std::string_view field);

}  // namespace zep::exporter
