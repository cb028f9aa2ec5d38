// SPDX-License-Identifier: Apache-2.0
// The card's network interface, shared by the commands that show it.
//
// Its settings are the configuration objects of cfgLanNetworking: getniccfg,
// setniccfg, getsysinfo and "config" all read and write those. What the
// interface runs with (cfgCurrentLanNetworking, read-only) is derived from
// them by the card's database on every change: the address, netmask and
// gateway that are set (the emulated network's DHCP server hands out the
// card's own settings), or 0.0.0.0 while the interface is off. The MAC
// address is the hardware's and has no object.
#pragma once

#include <string>

#include "emulator/sql.h"

namespace zep::emu {

struct NicConfig {
  bool enabled = true;
  bool dhcp = false;
  std::string address, netmask, gateway, macAddress;
};

// The settings, as cfgLanNetworking holds them.
NicConfig loadNic(Database &db);
// What the interface runs with, as cfgCurrentLanNetworking holds it.
NicConfig runningNic(Database &db);

}  // namespace zep::emu
