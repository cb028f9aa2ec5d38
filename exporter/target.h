// SPDX-License-Identifier: Apache-2.0
// A probe's target and module name as a client gives them, checked before
// anything is done with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zep::exporter {

struct Target {
  std::string host;  // a host name, an IPv4 address or "[IPv6]"
  int port = -1;     // -1: none given
};

// The longest host the controller library takes (its address field).
inline constexpr std::size_t kMaxHostLength = 21;

// "HOST[:PORT]" or "[IPV6][:PORT]"; nothing with the reason in `error`.
std::optional<Target> parseTarget(std::string_view text, std::string &error);

// A module name: 1 to 64 of letters, digits, '_', '-' and '.'.
bool validModuleName(std::string_view name);

}  // namespace zep::exporter
