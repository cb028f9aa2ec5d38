// SPDX-License-Identifier: Apache-2.0
// DIR/control: what the fleet verbs ask of a running `zepd serve --fleet`,
// one line per card that differs from how the server was started:
//   NAME down=1 latency=MS jitter=MS drop=PER_MILLION bandwidth=BYTES_PER_S
// A key not on a card's line keeps the serve-time value. The verbs rewrite
// the file whole (never in place); the server reads it again when it
// changes, within a fifth of a second.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zep::zepd::fleet {

struct CardControl {
  bool down = false;
  std::optional<int> latencyMs, jitterMs, dropPerMillion;
  std::optional<long long> bytesPerSecond;
};

using ControlTable = std::map<std::string, CardControl>;

// The file's table; an unreadable or missing file is an empty one. Lines
// that do not parse are skipped (the verbs write only good ones).
ControlTable readControl(const std::string& fleetDir);
bool writeControl(const std::string& fleetDir, const ControlTable& table);

}  // namespace zep::zepd::fleet
