// SPDX-License-Identifier: Apache-2.0
#include "exporter/card_replies.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace zep::exporter {
namespace {

// Splits at line feeds and drops one carriage return from each line's end. Blank lines inside the
// text stay as empty strings, but a final line feed adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// The whole text must be a number: "12.5" is read, while "12.5 V", "N/A" and an empty string give
// nothing.
std::optional<double> number(const std::string &text) {
  if (text.empty()) return std::nullopt;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Empty fields are kept so that positions hold: "a,,b" gives three fields, and an empty line gives
// one empty field.
std::vector<std::string> split(const std::string &line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// "YYYY-MM-DD hh:mm:ss" in UTC.
std::optional<double> cardTime(const std::string &text) {
  std::tm tm{};
  const char *end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC whatever the host's time zone; "1970-01-02 00:00:00" gives
  // 86400.
  return static_cast<double>(timegm(&tm));
}

// The card's units in base units: the sensor's type and unit.
struct UnitRow {
  std::string_view card;
  std::string_view type;
  std::string_view unit;
};
constexpr UnitRow kUnits[] = {
    {"C", "temperature", "celsius"},
    {"V", "voltage", "volts"},
    {"RPM", "fan", "rpm"},
    {"W", "power", "watts"},
};

const UnitRow *unitRow(std::string_view card) {
  for (const UnitRow &row : kUnits) {
    if (row.card == card) return &row;
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::string> readFields(std::string_view reply) {
  std::map<std::string, std::string> fields;
  for (const std::string &line : lines(reply)) {
    // Only the first '=' divides the line, so "A = b=c" gives A the value "b=c". When a name comes
    // twice, emplace keeps the first value.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trimmed(std::string_view(line).substr(0, eq));
    if (!name.empty()) fields.emplace(std::move(name), trimmed(std::string_view(line).substr(eq + 1)));
  }
  return fields;
}

std::vector<SensorReading> readFans(std::string_view reply) {
  // The name may hold spaces and digits, because the pattern is anchored by the number before RPM:
  // "1 Fan 1A 3600 RPM OK" gives "Fan 1A", 3600 and "OK". Headings and other lines do not match
  // and are skipped.
  static const std::regex row(R"(^\s*\d+\s+(.*\S)\s+(\d+(?:\.\d+)?)\s+RPM\s+(\S.*)$)");
  std::vector<SensorReading> out;
  for (const std::string &line : lines(reply)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    out.push_back({m[1], "fan", "rpm", std::strtod(m[2].str().c_str(), nullptr), trimmed(m[3].str()), {}, {}});
  }
  return out;
}

std::vector<SensorReading> readPowerSupplies(std::string_view reply) {
  // The second and third columns must be there but are not used: "PS1 Present AC 570 W OK" gives
  // "PS1", 570 and "OK".
  static const std::regex row(R"(^(PS\s*\d+)\s+(\S+)\s+(\S+)\s+(\d+(?:\.\d+)?)\s+W\s+(\S.*)$)");
  std::vector<SensorReading> out;
  for (const std::string &line : lines(reply)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    out.push_back(
        {m[1], "power_supply", "watts", std::strtod(m[4].str().c_str(), nullptr), trimmed(m[5].str()), {}, {}});
  }
  return out;
}

// For "2,Inlet,24,C,OK,5,70" the result is a temperature of 24 celsius with thresholds 5 and 70. A
// row with an unknown unit or a reading that is no number is dropped whole; a threshold that is no
// number is left out alone.
std::vector<SensorReading> readBoardSensors(std::string_view reply) {
  std::vector<SensorReading> out;
  for (const std::string &line : lines(reply)) {
    const std::vector<std::string> f = split(line, ',');
    if (f.size() < 5) continue;
    const UnitRow *unit = unitRow(f[3]);
    const auto value = number(f[2]);
    if (unit == nullptr || !value) continue;
    SensorReading r{f[1], std::string(unit->type), std::string(unit->unit), *value, f[4], {}, {}};
    if (f.size() >= 7) {
      r.lowerCritical = number(f[5]);
      r.upperCritical = number(f[6]);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<std::uint64_t> readTotal(std::string_view reply) {
  // At most 15 digits fit the integer with room to spare and stay exact when the collectors turn
  // the count into a double.
  static const std::regex total(R"(^Total (?:SEL )?Records:\s*(\d{1,15})\s*$)");
  for (const std::string &line : lines(reply)) {
    std::smatch m;
    if (std::regex_match(line, m, total)) return std::strtoull(m[1].str().c_str(), nullptr, 10);
  }
  return std::nullopt;
}

std::optional<LogEntry> readFirstRecord(std::string_view reply, bool sel) {
  for (const std::string &line : lines(reply)) {
    const std::vector<std::string> f = split(line, '|');
    if (f.size() < 4) continue;
    char *end = nullptr;
    // Base 16 accepts the "0x" prefix, so "0x1a" is record 26; the SEL's numbers are decimal.
    const std::uint64_t n = std::strtoull(f[0].c_str(), &end, sel ? 10 : 16);
    const auto at = cardTime(f[1]);
    // strtoull stops at once on an empty field, which would look like a complete number 0, hence
    // the separate test. A line that fails is passed over and the next one tried.
    if (f[0].empty() || *end != '\0' || !at) continue;
    return LogEntry{n, *at, sel ? f[2] : std::string()};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> readActiveSessions(std::string_view reply) {
  static const std::regex valid(R"(^\s*(\d{1,9})\s+VALID\s*$)");
  for (const std::string &line : lines(reply)) {
    std::smatch m;
    if (std::regex_match(line, m, valid)) return std::strtoull(m[1].str().c_str(), nullptr, 10);
  }
  return std::nullopt;
}

std::optional<double> readCertificateField(std::string_view reply, std::string_view field) {
  for (const std::string &line : lines(reply)) {
    // Cutting at the first colon leaves those of the time in the value. Once the field is found, a
    // date that does not parse ends the search with nothing.
    const auto colon = line.find(':');
    if (colon == std::string::npos || trimmed(std::string_view(line).substr(0, colon)) != field) continue;
    const std::string value = trimmed(std::string_view(line).substr(colon + 1));
    std::tm tm{};
    const char *end = strptime(value.c_str(), "%b %d %H:%M:%S %Y GMT", &tm);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return static_cast<double>(timegm(&tm));
  }
  return std::nullopt;
}

}  // namespace zep::exporter
