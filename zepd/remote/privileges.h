// The privilege bits of a cfgUserAdmin entry and what each one allows over
// the network (docs/remote.md lists them for administrators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zep::zepd {

enum Privilege : std::uint32_t {
  kPrivLogin = 0x001,      // log in; read information, configuration, logs and files
  kPrivConfigure = 0x002,  // change the card's configuration and the host parameters
  kPrivUsers = 0x004,      // change the user entries (cfgUserAdmin)
  kPrivClearLogs = 0x008,  // clear the card's logs and dumps
  kPrivServer = 0x010,     // reset the card, restore its defaults, power actions on the server
  kPrivAlerts = 0x020,     // send test alerts
  kPrivDebug = 0x040,      // debug commands beyond the read-only queries
  kPrivFirmware = 0x080,   // firmware update and files sent to the card
  kPrivAdmin = 0x0ff,      // all of the above
};

// A firmware code of the card for a request the login may not make.
inline constexpr int kFwPrivilegeDenied = 13;

struct Requirement {
  std::uint32_t bits = kPrivLogin;
  std::string_view what;  // the name of the bit, for messages
};

// What a firmware command line needs, from its words.
Requirement commandRequirement(std::string_view line);
Requirement objectSetRequirement(int group);
Requirement hostParamRequirement();
Requirement filePutRequirement();

// A cfgUserAdminPrivilege text ("0x1ff", "511", ...); 0 when unreadable.
std::uint32_t parsePrivilege(const std::string& text);
std::string hex(std::uint32_t bits);

}  // namespace zep::zepd
