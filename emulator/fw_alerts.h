// SPDX-License-Identifier: Apache-2.0
// The alerts the card sends by itself for its SEL records, as its alert
// filters say (fw_alerts.cpp).
#pragma once

#include <string>

#include "emulator/event_log.h"
#include "emulator/platform.h"
#include "emulator/sql.h"

namespace zep::emu {

struct SensorEvent {
  SelSensor type;
  int severity;  // 0 back to normal, 1 warning, 2 critical
  std::string text;
};

// Sends an SNMP trap to every enabled trap entry, and an e-mail to every user
// with e-mail alerts, whose system event filter (cfgTrapsFilterSysEventMask,
// cfgUserAdminAlertFilterSysEventMask) holds the event's bit: one nibble per
// sensor type (temperature 0x0000f, voltage 0x000f0, fan 0x00f00, power draw
// 0x0f000), in it 0x1 for a return to normal, 0x2 warning, 0x4 critical.
// A send that fails is dropped: the record stays in the SEL.
void sendSensorAlert(Database &db, const PlatformProfile &platform, const SensorEvent &event);

}  // namespace zep::emu
