// SPDX-License-Identifier: Apache-2.0
// The privilege bits of a cfgUserAdmin entry and what each one allows over
// the network (docs/remote.md lists them for administrators). The bits are
// the card's own: each firmware command and each file of the card's store
// declares the bits it needs (emulator/fw_privilege.h, emulator/file_store.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/fw_privilege.h"

namespace zep::zepd {

enum Privilege : std::uint32_t {
  kPrivLogin = emu::priv::kLogin,          // log in; read information, configuration, logs and files
  kPrivConfigure = emu::priv::kConfigure,  // change the card's configuration and the host parameters
  kPrivUsers = emu::priv::kUsers,          // change the user entries (cfgUserAdmin)
  kPrivClearLogs = emu::priv::kClearLogs,  // clear the card's logs, dumps and saved outcomes
  kPrivServer = emu::priv::kServer,        // reset the card, restore its defaults, power, self test
  kPrivAlerts = emu::priv::kAlerts,        // send test alerts
  kPrivDebug = emu::priv::kDebug,          // debug commands beyond the read-only queries
  kPrivFirmware = emu::priv::kFirmware,    // firmware update, certificates, files sent to the card
  kPrivAdmin = 0x0ff,                      // all of the above
};

// A firmware code of the card for a request the login may not make.
inline constexpr int kFwPrivilegeDenied = 13;

struct Requirement {
  std::uint32_t bits = kPrivLogin;
  std::string_view what;  // the name of the bits, for messages
  bool known = true;      // false: a command the card does not know, never run
};

// The requirement of the card's declared bits, named.
Requirement requirementOf(std::uint32_t bits);
// What a firmware command line needs, from the card's command table.
Requirement commandRequirement(std::string_view line);
Requirement objectSetRequirement(int group);
Requirement hostParamRequirement();

// A cfgUserAdminPrivilege text ("0x1ff", "511", ...); 0 when unreadable.
std::uint32_t parsePrivilege(const std::string& text);
std::string hex(std::uint32_t bits);

}  // namespace zep::zepd
