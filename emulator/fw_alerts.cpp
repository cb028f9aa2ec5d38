// SPDX-License-Identifier: Apache-2.0
// testalert: the card sends a test alert through one of its alert channels
// for real: an SNMP v2c trap to a trap entry's destination, an e-mail to a
// user through the configured SMTP server. This card has no modem, so the
// paging tests are refused.
//
// The trap and SMTP ports are the standard ones unless the card's settings
// "alerts.trap_port" / "alerts.smtp_port" say otherwise; the environment
// variables ZEP_EMU_TRAP_PORT and ZEP_EMU_SMTP_PORT override both (a lab
// set-up whose listeners cannot take the standard ports).
#include <cstdlib>
#include <ctime>
#include <string>

#include "emulator/fw_alerts.h"

#include "emulator/card_state.h"
#include "emulator/fw_module.h"
#include "emulator/fw_options.h"
#include "emulator/object_store.h"
#include "emulator/smtp_client.h"
#include "emulator/smtp_message.h"
#include "emulator/snmp_trap.h"

namespace zep::emu {

namespace {

// Sends alerts over SNMP and SMTP, either on request through testalert or for a sensor event
// through sendSensorAlert. testalert checks its options, resolves them to one entry index and
// hands that to testTrap or testEmail, which answer with a reply naming what failed.
// sendSensorAlert walks the trap entries and then the users itself, and sends to those whose
// filter has the event's bit. Both paths read the configuration from the database on each call, so
// a change takes effect with the next alert.
constexpr std::string_view kUsage =
    "testalert -t -i <index> | -e -i <index> | -e -u <user> | -a|-n -i <index> | -a|-n -u <user>";

// Firmware codes of this command beyond the common ones.
constexpr int kNotConfigured = 9;
constexpr int kSendFailed = 10;
constexpr int kNoModem = 11;

// Trap entries and users share this bound; both are numbered from 1, which leaves 0 free to mean
// no entry.
constexpr int kIndexMax = 16;

// Configuration objects the tests read: (group, object).
struct Obj {
  int group, object;
};
constexpr Obj kIdName{1, 6};
constexpr Obj kSmtpEnable{7, 2}, kSmtpServer{7, 5};
constexpr Obj kUserName{8, 3}, kUserEmailEnable{8, 23}, kUserEmailAddress{8, 24}, kUserEmailMessage{8, 25};
constexpr Obj kTrapDest{9, 3}, kTrapEnable{9, 4}, kTrapCommunity{9, 5}, kTrapSysFilter{9, 7};
constexpr Obj kUserSysFilter{8, 8};

// The trap a sensor event sends, beside the test trap.
const snmp::Oid kSensorTrap = {1, 3, 6, 1, 4, 1, 49152, 3, 0, 2};

std::string value(Database &db, Obj o, int index = 0) {
  std::string text;
  (void)readObject(db, o.group, o.object, index, text);  // an object never set reads as empty
  return text;
}

// Other spellings, such as "True" or "yes", and an empty object count as off.
bool enabled(const std::string &text) { return text == "1" || text == "TRUE" || text == "true"; }

uint16_t port(Database &db, const char *environment, std::string_view key, uint16_t standard) {
  const char *forced = std::getenv(environment);
  // An environment variable that is set but empty counts as unset, and the card's setting is used.
  const std::string text =
      forced != nullptr && *forced != '\0' ? std::string(forced) : setting(db, key, std::to_string(standard));
  const long number = std::strtol(text.c_str(), nullptr, 10);
  // Text that is no number parses as 0 and gives the standard port, as do 65536 and above; the
  // range check also makes the narrowing to 16 bits lossless.
  return number > 0 && number < 65536 ? static_cast<uint16_t>(number) : standard;
}

// The entry of -i, or of the user named by -u; 0 when neither finds one.
int entryIndex(Database &db, const FwOptions &options) {
  if (options.has('i')) {
    // Base 0 takes hex as well: 0x10 is entry 16, while 17 and text without a number end as 0.
    const long index = std::strtol(options.value('i').c_str(), nullptr, 0);
    return index >= 1 && index <= kIndexMax ? static_cast<int>(index) : 0;
  }
  const std::string user = options.value('u');
  // An empty name must not be searched for, since an entry never set also reads as empty and would
  // match. The first entry with the name wins.
  for (int index = 1; index <= kIndexMax && !user.empty(); ++index) {
    if (value(db, kUserName, index) == user) return index;
  }
  return 0;
}

FwReply testTrap(FwContext &context, int index) {
  Database &db = context.db;
  const std::string dest = value(db, kTrapDest, index);
  if (!enabled(value(db, kTrapEnable, index)) || dest.empty() || dest == "0.0.0.0") {
    return fwError(kNotConfigured, "ERROR: trap " + std::to_string(index) + " is not enabled or has no destination\n");
  }
  snmp::Trap trap;
  trap.community = value(db, kTrapCommunity, index);
  // The mask keeps the time within 31 bits, so the signed request id is not negative.
  trap.requestId = static_cast<int32_t>(std::time(nullptr) & 0x7fffffff);
  trap.upTime = static_cast<uint32_t>(std::clock() / (CLOCKS_PER_SEC / 100));
  trap.trapOid = snmp::kTestTrap;
  trap.texts = {{snmp::kAlertMessage, "Test trap from ZEP " + value(db, kIdName)}};
  const uint16_t to = port(db, "ZEP_EMU_TRAP_PORT", "alerts.trap_port", snmp::kTrapPort);
  const std::string error = snmp::sendDatagram(dest, to, snmp::encodeTrap(trap));
  if (!error.empty()) return fwError(kSendFailed, "ERROR: trap not sent: " + error + "\n");
  return fwOk("Test trap sent to " + dest + "\n");
}

FwReply testEmail(FwContext &context, int index) {
  Database &db = context.db;
  const std::string address = value(db, kUserEmailAddress, index);
  // The user's entry is tested before the server, so when both are unset the reply speaks of the
  // user.
  if (!enabled(value(db, kUserEmailEnable, index)) || address.empty()) {
    return fwError(kNotConfigured, "ERROR: e-mail alerts are not enabled for user " + std::to_string(index) +
                                       " or it has no address\n");
  }
  const std::string server = value(db, kSmtpServer);
  if (!enabled(value(db, kSmtpEnable)) || server.empty() || server == "0.0.0.0") {
    return fwError(kNotConfigured, "ERROR: SMTP e-mail is not enabled or has no server\n");
  }
  const std::string card = value(db, kIdName);
  smtp::Mail mail;
  mail.heloName = smtp::greetingName(card);
  mail.from = "zep@" + mail.heloName;
  mail.to = address;
  mail.subject = "Test alert from ZEP " + card;
  mail.body = "This is a test alert from ZEP " + card + ".\n";
  if (const std::string custom = value(db, kUserEmailMessage, index); !custom.empty()) {
    mail.body += custom + "\n";
  }
  const uint16_t to = port(db, "ZEP_EMU_SMTP_PORT", "alerts.smtp_port", smtp::kSmtpPort);
  const std::string error = smtp::send(server, to, mail);
  if (!error.empty()) return fwError(kSendFailed, "ERROR: e-mail not sent: " + error + "\n");
  return fwOk("Test e-mail sent to " + address + "\n");
}

FwReply testalert(FwContext &context, FwArgs args) {
  std::string error;
  auto options = scanFwOptions(args, "teani:u:", error);
  if (!options) return usageError(error, kUsage);
  // Each has() adds 0 or 1, so a sum of 1 means exactly one kind was given.
  const int kinds = options->has('t') + options->has('e') + options->has('a') + options->has('n');
  // Equal answers for -i and -u mean that both or neither were given. -t with -u is refused too,
  // because -u finds a user's index, which says nothing about trap entries.
  if (kinds != 1 || !options->positional.empty() || options->has('i') == options->has('u') ||
      (options->has('t') && !options->has('i'))) {
    return usageError("ERROR: give one alert kind and one of -i and -u\n", kUsage);
  }
  // Paging is refused before the entry is looked up, so even an index out of range gets this
  // answer.
  if (options->has('a') || options->has('n')) {
    return fwError(kNoModem, "ERROR: paging test failed: no modem installed\n");
  }
  const int index = entryIndex(context.db, *options);
  if (index == 0) return fwError(fw::kNotFound, "ERROR: no such entry\n");
  return options->has('t') ? testTrap(context, index) : testEmail(context, index);
}

// Overwrites both settings, so any other port stored before is gone after a seed.
void seed(FwContext &context) {
  setSetting(context.db, "alerts.trap_port", std::to_string(snmp::kTrapPort));
  setSetting(context.db, "alerts.smtp_port", std::to_string(smtp::kSmtpPort));
}

// The bit of a system event filter for an event: its sensor type's nibble,
// and in it the severity's bit.
std::uint32_t filterBit(const SensorEvent &event) {
  // Sensor types not listed below share the fifth nibble, 0xf0000.
  int nibble = 4;
  switch (event.type) {
    case SelSensor::Temperature: nibble = 0; break;
    case SelSensor::Voltage: nibble = 1; break;
    case SelSensor::Fan: nibble = 2; break;
    case SelSensor::Current: nibble = 3; break;
    default: break;
  }
  // A critical fan event is 4 shifted by 8, 0x400; a voltage warning is 2 shifted by 4, 0x20. The
  // severity must stay below 4, or the bit would land in the next sensor type's nibble.
  return (1u << event.severity) << (4 * nibble);
}

bool filterHolds(Database &db, Obj filter, int index, std::uint32_t bit) {
  // Base 0 reads both 0x and decimal masks, and an empty one is 0, which lets no event through.
  return (std::strtoul(value(db, filter, index).c_str(), nullptr, 0) & bit) != 0;
}

}  // namespace

void sendSensorAlert(Database &db, const PlatformProfile &, const SensorEvent &event) {
  const std::uint32_t bit = filterBit(event);
  const std::string card = value(db, kIdName);
  for (int index = 1; index <= kIndexMax; ++index) {
    const std::string dest = value(db, kTrapDest, index);
    if (!enabled(value(db, kTrapEnable, index)) || dest.empty() || dest == "0.0.0.0") continue;
    if (!filterHolds(db, kTrapSysFilter, index, bit)) continue;
    snmp::Trap trap;
    trap.community = value(db, kTrapCommunity, index);
    // The entry number serves as the request id, so the traps of one event differ by entry.
    trap.requestId = static_cast<int32_t>(index);
    trap.trapOid = kSensorTrap;
    trap.texts = {{snmp::kAlertMessage, "ZEP " + card + ": " + event.text}};
    snmp::sendDatagram(dest, port(db, "ZEP_EMU_TRAP_PORT", "alerts.trap_port", snmp::kTrapPort),
                       snmp::encodeTrap(trap));
  }
  const std::string server = value(db, kSmtpServer);
  // The traps have been tried by now, so a missing mail server costs only the e-mails.
  if (!enabled(value(db, kSmtpEnable)) || server.empty() || server == "0.0.0.0") return;
  for (int index = 1; index <= kIndexMax; ++index) {
    const std::string address = value(db, kUserEmailAddress, index);
    if (!enabled(value(db, kUserEmailEnable, index)) || address.empty()) continue;
    if (!filterHolds(db, kUserSysFilter, index, bit)) continue;
    smtp::Mail mail;
    mail.heloName = smtp::greetingName(card);
    mail.from = "zep@" + mail.heloName;
    mail.to = address;
    mail.subject = "Alert from ZEP " + card;
    mail.body = event.text + "\n";
    smtp::send(server, port(db, "ZEP_EMU_SMTP_PORT", "alerts.smtp_port", smtp::kSmtpPort), mail);
  }
}

namespace {

const FwCommand kCommands[] = {
    {"testalert", testalert, kNeedAlerts, kAllPlatforms, false, "send a test alert", kUsage},
};

}  // namespace

extern const FwModule fwAlertsModule{"alerts", "", seed, kCommands};

}  // namespace zep::emu
