// SPDX-License-Identifier: Apache-2.0
#include "runtime/firmware_version.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace zep::runtime {
namespace {

// Splits both texts at their dots into numbers and compares the lists position by position, so
// "2.10" is newer than "2.9" and "2" equals "2.0".
std::vector<uint64_t> components(std::string_view text) {
  std::vector<uint64_t> numbers;
  size_t at = 0;
  // The bound includes text.size(): after a trailing dot one more empty part is read and counts as
  // 0.
  while (at <= text.size()) {
    const size_t dot = text.find('.', at);
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? text.npos : dot - at);
    size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
    uint64_t value = 0;
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i) {
      // Once value reaches UINT64_MAX / 10, further digits are dropped, so an overlong component
      // stays large instead of wrapping to a small number.
      if (value < UINT64_MAX / 10) value = value * 10 + static_cast<uint64_t>(part[i] - '0');
    }
    numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return numbers;
}

}  // namespace

int compareFirmwareVersions(std::string_view version, std::string_view lowest) {
  const auto a = components(version);
  const auto b = components(lowest);
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const uint64_t x = i < a.size() ? a[i] : 0;
    const uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace zep::runtime
