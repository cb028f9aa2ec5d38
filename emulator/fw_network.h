// The card's network interface settings, shared by the commands that show them.
#pragma once

#include <string>

#include "emulator/sql.h"

namespace zep::emu {

struct NicConfig {
  bool enabled = true;
  bool dhcp = false;
  std::string address, netmask, gateway, macAddress;
};

NicConfig loadNic(Database &db);

}  // namespace zep::emu
