// SPDX-License-Identifier: Apache-2.0
// The managed server's power as the card drives it. "system.power" holds
// "ON" or "OFF" (getsysinfo shows it); an action given a delay waits in
// "server.pending_action" until "server.pending_at".
#pragma once

#include <cstdint>

#include "emulator/sql.h"

namespace zep::emu {

// Carries out a delayed power action whose time has come.
void applyDuePowerAction(Database &db, std::int64_t now);

}  // namespace zep::emu
