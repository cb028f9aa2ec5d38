// SPDX-License-Identifier: Apache-2.0
#include "zepd/fleet/fleet_control.h"

#include <sstream>

#include "common/safe_file.h"
#include "zepd/command_line.h"
#include "zepd/fleet/fleet_layout.h"

namespace zep::zepd::fleet {
namespace {

// Turns the control file's text into a table of per-card overrides and back again. Reading splits
// each line into a card name and KEY=NUMBER pairs, which applyKey stores; writing builds the text
// in the map's name order and replaces the file. Both directions spell the keys out on their own,
// so a new key has to be added to applyKey and to writeControl alike.
constexpr std::size_t kMaxControl = 16u << 20;

bool applyKey(CardControl& control, const std::string& key, long long value) {
  if (key == "down")
    control.down = value != 0;
  else if (key == "latency")
    control.latencyMs = static_cast<int>(value);
  else if (key == "jitter")
    control.jitterMs = static_cast<int>(value);
  else if (key == "drop")
    control.dropPerMillion = static_cast<int>(value);
  else if (key == "bandwidth")
    control.bytesPerSecond = value;
  else
    return false;
  return true;
}

}  // namespace

ControlTable readControl(const std::string& fleetDir) {
  ControlTable table;
  std::optional<std::string> text = readFleetFile(controlPath(fleetDir), kMaxControl);
  if (!text) return table;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, pair;
    if (!(words >> name)) continue;
    CardControl control;
    bool good = true;
    while (good && words >> pair) {
      const auto eq = pair.find('=');
      // A pair without "=" yields no value, so the && below stops before applyKey is called.
      const std::optional<long> value =
          eq == std::string::npos ? std::nullopt : parseNumberIn(pair.substr(eq + 1), 0, 1'000'000'000'000L, 10);
      good = value && applyKey(control, pair.substr(0, eq), *value);
    }
    // One bad pair drops the whole line, so a card never gets half of its overrides. If two good
    // lines name the same card, the later one wins.
    if (good) table[name] = control;
  }
  return table;
}

bool writeControl(const std::string& fleetDir, const ControlTable& table) {
  std::string text;
  for (const auto& [name, c] : table) {
    std::string line = name;
    if (c.down) line += " down=1";
    // Tests whether a value is set, not whether it is zero: latency=0 is written out and still
    // overrides the serve-time value.
    if (c.latencyMs) line += " latency=" + std::to_string(*c.latencyMs);
    if (c.jitterMs) line += " jitter=" + std::to_string(*c.jitterMs);
    if (c.dropPerMillion) line += " drop=" + std::to_string(*c.dropPerMillion);
    if (c.bytesPerSecond) line += " bandwidth=" + std::to_string(*c.bytesPerSecond);
    // A card with no overrides gets no line.
    if (line != name) text += line + "\n";
  }
  zep::common::Replacement::Options options;
  options.mode = 0600;
  options.keepExistingMode = false;
  return zep::common::replaceFile(controlPath(fleetDir), text, options);
}

}  // namespace zep::zepd::fleet
