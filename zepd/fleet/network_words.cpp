// SPDX-License-Identifier: Apache-2.0
// The words of a rehearsed network: durations, rates and bandwidths.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "zepd/command_line.h"
#include "zepd/fleet/fleet_serve.h"

namespace zep::zepd::fleet {

// Turns the words for a rehearsed network into integers. Each parser returns false and leaves its
// output untouched when the text is refused. Durations and rates go through strtod, whose end
// pointer leaves the unit to check; bandwidths drop a suffix first and then parse whole digits.
bool parseDuration(const std::string& text, int& ms) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || errno != 0 || !std::isfinite(value) || value < 0 ||
      !(std::isdigit(static_cast<unsigned char>(text[0]))))
    return false;
  const std::string unit = end;
  // An unknown unit becomes -1, which the range check refuses; "1.5s" gives 1500.
  const double scaled = unit == "ms" || unit.empty() ? value : unit == "s" ? value * 1000 : -1;
  if (scaled < 0 || scaled > 86'400'000) return false;
  ms = static_cast<int>(std::lround(scaled));
  return true;
}

bool parseRate(const std::string& text, int& perMillion) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || errno != 0 || !std::isfinite(value) ||
      !(std::isdigit(static_cast<unsigned char>(text[0]))))
    return false;
  const std::string unit = end;
  // "1%" and "0.01" both come to 10000 millionths; a bare "1" means 1000000, a certainty.
  const double fraction = unit == "%" ? value / 100 : unit.empty() ? value : -1;
  if (fraction < 0 || fraction > 1) return false;
  perMillion = static_cast<int>(std::lround(fraction * 1'000'000));
  return true;
}

bool parseBandwidth(const std::string& text, long long& bytesPerSecond) {
  std::string digits = text;
  long long scale = 1;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'M')) {
    scale = digits.back() == 'K' ? 1024 : 1024 * 1024;
    digits.pop_back();
  }
  // The bound applies before scaling: 2^40 times 1024 * 1024 is 2^60, which still fits a long
  // long.
  const std::optional<long> value = parseNumberIn(digits, 0, 1L << 40, 10);
  if (!value) return false;
  bytesPerSecond = *value * scale;
  return true;
}

}  // namespace zep::zepd::fleet
