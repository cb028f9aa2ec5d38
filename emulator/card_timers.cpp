// SPDX-License-Identifier: Apache-2.0
#include "emulator/card_timers.h"

#include "emulator/card_sensors.h"
#include "emulator/fw_power.h"
#include "emulator/fw_resets.h"
#include "emulator/fw_update_progress.h"
#include "zep/libzep.h"

namespace zep::emu {

namespace {

// The settings a pending timer lives in: the delayed power action
// (fw_power.cpp) and the reset window (fw_resets.cpp); and a firmware update
// that runs on the clock (fw_update_progress.cpp). Any of them means
// cardTimers may have work to do.
const std::string kTimerSql =
    "SELECT 1 WHERE EXISTS (SELECT 1 FROM settings WHERE key = 'server.pending_action') "
    "OR EXISTS (SELECT 1 FROM settings WHERE key = 'reset.running_until') OR " +
    std::string(fwupd::kWatchedSql);

}  // namespace

bool timersIdle(Database &db, std::int64_t now) { return !db.queryInt(kTimerSql).has_value() && !sensorsDue(db, now); }

int cardTimers(Database &db, const PlatformProfile &platform, std::string_view operation, std::int64_t now) {
  fwupd::advance(db, now);
  applyDuePowerAction(db, now);
  advanceSensors(db, platform, now);
  if (operation != "open" && resetRunning(db, now)) return ZEP_ST_RESETTING;
  return ZEP_ST_OK;
}

}  // namespace zep::emu
