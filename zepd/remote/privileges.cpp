// SPDX-License-Identifier: Apache-2.0
#include "zepd/remote/privileges.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/interpreter.h"

namespace zep::zepd {
namespace {

struct BitName {
  std::uint32_t bits;
  std::string_view name;
};

constexpr BitName kNames[] = {
    {kPrivLogin, "login"},          {kPrivConfigure, "configure"},         {kPrivUsers, "user administration"},
    {kPrivClearLogs, "clear logs"}, {kPrivServer, "server control"},       {kPrivAlerts, "test alerts"},
    {kPrivDebug, "debug"},          {kPrivFirmware, "firmware and files"},
};

}  // namespace

Requirement requirementOf(std::uint32_t bits) {
  for (const BitName& row : kNames)
    if (row.bits == bits) return {bits, row.name};
  return {bits, "combined"};
}

Requirement commandRequirement(std::string_view line) {
  const emu::FwLineNeed need = emu::lineNeed(line);
  Requirement requirement = requirementOf(need.bits);
  requirement.known = need.known;
  return requirement;
}

Requirement objectSetRequirement(int group) { return requirementOf(group == 8 ? kPrivUsers : kPrivConfigure); }
Requirement hostParamRequirement() { return requirementOf(kPrivConfigure); }

std::uint32_t parsePrivilege(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\r')) ++end;
  if (end == text.c_str() || (end != nullptr && *end != '\0')) return 0;
  return static_cast<std::uint32_t>(value);
}

std::string hex(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03x", bits);
  return text;
}

}  // namespace zep::zepd
