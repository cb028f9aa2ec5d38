#include "emulator/card_timers.h"

#include "emulator/fw_power.h"
#include "emulator/fw_resets.h"
#include "zep/libzep.h"

namespace zep::emu {

namespace {

// The settings a pending timer lives in: the delayed power action
// (fw_power.cpp) and the reset window (fw_resets.cpp). Either present means
// cardTimers may have work to do.
constexpr std::string_view kTimerSql =
    "SELECT 1 WHERE EXISTS (SELECT 1 FROM settings WHERE key = 'server.pending_action') "
    "OR EXISTS (SELECT 1 FROM settings WHERE key = 'reset.running_until')";

}  // namespace

bool timersIdle(Database &db) { return !db.queryInt(kTimerSql).has_value(); }

int cardTimers(Database &db, std::string_view operation, std::int64_t now) {
  applyDuePowerAction(db, now);
  if (operation != "open" && resetRunning(db, now)) return ZEP_ST_RESETTING;
  return ZEP_ST_OK;
}

}  // namespace zep::emu
