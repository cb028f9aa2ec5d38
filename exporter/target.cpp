// SPDX-License-Identifier: Apache-2.0
#include "exporter/target.h"

#include <arpa/inet.h>

#include <cctype>

namespace zep::exporter {
namespace {

constexpr std::size_t kMaxTargetLength = 64;

bool hostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (++label > 63) return false;
  }
  return true;
}

bool ipv6(std::string_view literal) {
  in6_addr addr{};
  return inet_pton(AF_INET6, std::string(literal).c_str(), &addr) == 1;
}

std::optional<int> port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Target> parseTarget(std::string_view text, std::string &error) {
  if (text.empty()) {
    error = "no target given";
    return std::nullopt;
  }
  if (text.size() > kMaxTargetLength) {
    error = "target longer than " + std::to_string(kMaxTargetLength) + " characters";
    return std::nullopt;
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) >= 0x7f) {
      error = "target holds a control character, a space or a byte that is not ASCII";
      return std::nullopt;
    }
  }
  Target t;
  std::string_view rest;
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || !ipv6(text.substr(1, close - 1))) {
      error = "target is not a bracketed IPv6 address";
      return std::nullopt;
    }
    t.host = std::string(text.substr(0, close + 1));
    rest = text.substr(close + 1);
  } else {
    const auto colon = text.find(':');
    t.host = std::string(text.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    if (!hostName(t.host)) {
      error = "target is not a host name or address";
      return std::nullopt;
    }
  }
  if (!rest.empty()) {
    const auto number = rest.front() == ':' ? port(rest.substr(1)) : std::nullopt;
    if (!number) {
      error = "target's port is not a number from 1 to 65535";
      return std::nullopt;
    }
    t.port = *number;
  }
  if (t.host.size() > kMaxHostLength) {
    error = "target's host longer than " + std::to_string(kMaxHostLength) + " characters";
    return std::nullopt;
  }
  return t;
}

bool validModuleName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace zep::exporter
