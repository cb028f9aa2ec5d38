// SPDX-License-Identifier: Apache-2.0
#include "emulator/fw_registry.h"

namespace zep::emu {

// Gathers the firmware modules into one fixed table and finds command rows in it. Each module is
// defined in its own source file and only declared here, so the table holds addresses and copies
// nothing. Callers either walk the whole table or ask for the row of one command word.
extern const FwModule fwSysinfoModule;
extern const FwModule fwNetworkModule;
extern const FwModule fwLogsModule;
extern const FwModule fwSessionsModule;
extern const FwModule fwTagsModule;
extern const FwModule fwChassisModule;
extern const FwModule fwSslModule;
extern const FwModule fwMaintenanceModule;
extern const FwModule fwDebugModule;
extern const FwModule fwConfigModule, fwConfigWriteModule;
extern const FwModule fwUpdateModule;
extern const FwModule fwHostModule, fwResetsModule, fwPowerModule, fwDumpsModule;
extern const FwModule fwAlertsModule, fwSelftestModule;

namespace {

// A module takes part only when its address stands here as well as in the declarations above.
const FwModule *const kModules[] = {
    &fwSysinfoModule, &fwNetworkModule,     &fwLogsModule,  &fwSessionsModule, &fwTagsModule,        &fwChassisModule,
    &fwSslModule,     &fwMaintenanceModule, &fwDebugModule, &fwConfigModule,   &fwConfigWriteModule, &fwUpdateModule,
    &fwHostModule,    &fwResetsModule,      &fwPowerModule, &fwDumpsModule,    &fwAlertsModule,      &fwSelftestModule,
};

}  // namespace

std::span<const FwModule *const> fwModules() { return kModules; }

// With the same word in two modules the earlier one wins. The pointer leads into a module's own
// table.
const FwCommand *findFwCommand(std::string_view word) {
  for (const FwModule *module : kModules)
    for (const FwCommand &command : module->commands)
      if (command.word == word) return &command;
  return nullptr;
}

}  // namespace zep::emu
