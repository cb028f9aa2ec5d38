#include "emulator/card_timers.h"

#include "emulator/fw_power.h"
#include "emulator/fw_resets.h"
#include "zep/libzep.h"

namespace zep::emu {

int cardTimers(Database &db, std::string_view operation, std::int64_t now) {
  applyDuePowerAction(db, now);
  if (operation != "open" && resetRunning(db, now)) return ZEP_ST_RESETTING;
  return ZEP_ST_OK;
}

}  // namespace zep::emu
