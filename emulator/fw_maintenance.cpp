// SPDX-License-Identifier: Apache-2.0
// Housekeeping commands: vmdisconnect.
#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"

namespace zep::emu {

namespace {

// Ends a virtual media session by setting "vmedia.connected" from "1" back to "0"; with any other
// value, or none stored, it writes nothing and still answers kOk.
FwReply vmDisconnect(FwContext &context, FwArgs args) {
  if (!args.empty()) return usageError("ERROR: vmdisconnect takes no arguments\n", "vmdisconnect");
  if (setting(context.db, "vmedia.connected", "0") != "1") return fwOk("No virtual media session is active.\n");
  setSetting(context.db, "vmedia.connected", "0");
  return fwOk("Virtual media session disconnected.\n");
}

void seedMaintenance(FwContext &context) { setSetting(context.db, "vmedia.connected", "0"); }

constexpr FwCommand kCommands[] = {
    {"vmdisconnect", vmDisconnect, kNeedConfigure, kKorva4, true, "force virtual media disconnect", "vmdisconnect"},
};

}  // namespace

// The schema is empty because the only state is a row among the card's settings.
extern const FwModule fwMaintenanceModule = {"maintenance", "", seedMaintenance, kCommands};

}  // namespace zep::emu
