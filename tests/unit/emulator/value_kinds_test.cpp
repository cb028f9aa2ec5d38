// SPDX-License-Identifier: Apache-2.0
// The card checks every configuration value by its object's kind, by number
// (objectSet, firmware status 4) and by name ("setoid", firmware code 1, also
// with -c), and keeps the value it held; what it seeds itself passes the same
// check on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "card_fixture.h"
#include "emulator/config_defaults.h"
#include "emulator/config_model.h"
#include "emulator/config_values.h"
#include "emulator/platform.h"
#include "support/row_trace.h"

namespace {

namespace config = zep::emu::config;

// Feeds two tables of cases, kBad and kGood, to temporary cards and reads the object back after
// each attempt. A case names its group and object as text: find turns the names into the numbers
// that objectSet and the read-back need, and setoid builds the command line for the same case, so
// one table serves both routes. The last two tests use no table; they walk the platform profiles
// and compare cards with what the config functions say. Cases within a test share the platform's
// card, so a value taken from one row is what the next row for that object finds.
struct Target {
  int group = 0, object = 0;
};

// Looks the group up by name, then scans its objects in order. An unknown name records a test
// failure and gives {0, 0}; the caller carries on, because neither EXPECT_NE nor ADD_FAILURE stops
// a test.
Target find(const std::string &group, const std::string &object) {
  const config::Group *g = config::findGroup(group);
  EXPECT_NE(g, nullptr) << group;
  // The expectation above only records the failure, so this return is what keeps the loop from
  // dereferencing null.
  if (g == nullptr) return {};
  for (const config::Object &o : g->objects)
    if (o.name == object) return {g->id, o.id};
  ADD_FAILURE() << group << " has no " << object;
  return {};
}

// An index of 0 means the group is not indexed: setoid then leaves out "-i", while the calls by
// number pass the 0 on.
struct Case {
  std::string group;
  int index;
  std::string object, value;
  std::string reason;  // a piece of the card's reply; empty when it takes the value
};

// Many rows sit just past a limit: 0x200 is the first bit above 0x1ff, 65536 is one above the
// highest port, and 4294967296 is 2^32, one more than 32 bits hold. Others are nearly right in
// form, such as "57600 " with its trailing space or "09600" with its leading zero. Both refusal
// tests use every row, on different platforms, so a new row must be refused with the same reason
// on korva3 and korva4.
const Case kBad[] = {
    {"cfgSerial", 0, "cfgSerialBaudRate", "abc", "invalid baud rate"},
    {"cfgSerial", 0, "cfgSerialBaudRate", "12345", "expecting one of 9600 19200 38400 57600 115200"},
    {"cfgSerial", 0, "cfgSerialBaudRate", "09600", "invalid baud rate"},
    {"cfgSerial", 0, "cfgSerialBaudRate", "", "invalid baud rate"},
    {"cfgZepTuning", 0, "cfgZepTuneHostCom2BaudRate", "57600 ", "invalid baud rate"},
    {"cfgDialupNetworking", 0, "cfgDialupModemBaudRate", "57601", "invalid baud rate"},
    {"cfgUserAdmin", 1, "cfgUserAdminPageAlphaBaudRate", "0x4b0", "invalid baud rate"},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "255.0.255.0", "invalid netmask"},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "255.255.255.1", "invalid netmask"},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "255.255.255", "invalid IP address"},
    {"cfgLanNetworking", 0, "cfgNicIpAddress", "10.0.0.256", "invalid IP address"},
    {"cfgLanNetworking", 0, "cfgNicEnable", "yes", "invalid boolean"},
    {"cfgDialupNetworking", 0, "cfgDialupDialType", "2", "expecting one of 0 1"},
    {"cfgSerial", 0, "cfgSerialConsoleShellType", "0x10", "expecting one of 0 1 2"},
    {"cfgUserAdmin", 1, "cfgUserAdminType", "7", "expecting one of 0 1"},
    {"cfgDialinUsers", 1, "cfgDialinUsrCallbackType", "3", "expecting one of 0 1 2"},
    {"cfgZepTuning", 0, "cfgZepTuneHostVncPasswdType", "any", "expecting one of 0 1"},
    {"cfgZepTuning", 0, "cfgZepTuneGenericFtpPasswdType", "2", "expecting one of 0 1"},
    {"cfgUserAdmin", 1, "cfgUserAdminPrivilege", "0x200", "only bits of 0x1ff"},
    {"cfgUserAdmin", 1, "cfgUserAdminPrivilege", "all", "invalid mask"},
    {"cfgUserAdmin", 1, "cfgUserAdminPrivilege", "", "invalid mask"},
    {"cfgUserAdmin", 1, "cfgUserAdminAlertFilterZepEventMask", "0x1", "only bits of 0x300000"},
    {"cfgTraps", 1, "cfgTrapsFilterSysEventMask", "0x80000", "only bits of 0x77777"},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "root", "invalid e-mail address"},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "a b@example.com", "invalid e-mail address"},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "ops@@example.com", "invalid e-mail address"},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "ops@example..com", "invalid e-mail address"},
    {"cfgZepSecurity", 0, "cfgZepSecCsrEmailAddr", "admin@", "invalid e-mail address"},
    {"cfgZepSecurity", 0, "cfgZepSecCsrCountryCode", "us", "invalid country code"},
    {"cfgZepSecurity", 0, "cfgZepSecCsrCountryCode", "U", "invalid country code"},
    {"cfgUserAdmin", 1, "cfgUserAdminPageAlphaProtocol", "9N1", "invalid framing"},
    {"cfgUserAdmin", 1, "cfgUserAdminPageNumericNumber", "call me", "invalid phone number"},
    {"cfgDemandDial", 2, "cfgDemandDialPhoneNumber", "555;0100", "invalid phone number"},
    {"cfgNetTuning", 0, "cfgNetTuningNicMtu", "9000", "expecting 576 to 1500"},
    {"cfgNetTuning", 0, "cfgNetTuningIpTtl", "0", "expecting 1 to 255"},
    {"cfgZepTuning", 0, "cfgZepTuneHostVncPort", "65536", "expecting 1 to 65535"},
    {"cfgSessionManagement", 0, "cfgSsnMgtMaxConRedirSessions", "17", "expecting 0 to 16"},
    {"cfgNetTuning", 0, "cfgNetTuningTcpMsl", "4294967296", "invalid integer"},
    {"cfgMonitor", 0, "cfgMonitorBatteryRule", "256", "invalid 8 bit integer"},
};

// Values are compared after storing as exact text, so "0x1" must come back as "0x1" and not as
// "1". Empty text belongs here for the e-mail address and country code, though kBad has it refused
// for a baud rate and a privilege mask.
const Case kGood[] = {
    {"cfgSerial", 0, "cfgSerialBaudRate", "9600", ""},
    {"cfgSerial", 0, "cfgSerialBaudRate", "115200", ""},
    {"cfgZepTuning", 0, "cfgZepTuneHostCom2BaudRate", "38400", ""},
    {"cfgDialupNetworking", 0, "cfgDialupModemBaudRate", "33600", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminPageAlphaBaudRate", "300", ""},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "255.255.240.0", ""},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "255.255.255.255", ""},
    {"cfgLanNetworking", 0, "cfgNicNetmask", "0.0.0.0", ""},
    {"cfgDialupNetworking", 0, "cfgDialupDialType", "0x1", ""},
    {"cfgSerial", 0, "cfgSerialConsoleShellType", "2", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminPrivilege", "0x1ff", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminPrivilege", "3", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminAlertFilterZepEventMask", "0x100000", ""},
    {"cfgTraps", 1, "cfgTrapsFilterSysEventMask", "0x7", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "first.last+alerts@mail-1.example.org", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "root@localhost", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminEmailAddress", "", ""},
    {"cfgZepSecurity", 0, "cfgZepSecCsrEmailAddr", "pki@example.com", ""},
    {"cfgZepSecurity", 0, "cfgZepSecCsrCountryCode", "GB", ""},
    {"cfgZepSecurity", 0, "cfgZepSecCsrCountryCode", "", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminPageAlphaProtocol", "7E1", ""},
    {"cfgUserAdmin", 1, "cfgUserAdminPageNumericNumber", "+1 (555) 010-0199,,*9#", ""},
    {"cfgNetTuning", 0, "cfgNetTuningNicMtu", "576", ""},
    {"cfgNetTuning", 0, "cfgNetTuningIpTtl", "255", ""},
    {"cfgZepTuning", 0, "cfgZepTuneHostVncPort", "5999", ""},
    {"cfgSessionManagement", 0, "cfgSsnMgtMaxSessions", "0", ""},
    {"cfgSerial", 0, "cfgSerialConsoleCommand", "any text at all", ""},
};

std::string label(const Case &c) { return c.object + "=\"" + c.value + "\""; }

// For the first privilege row of kBad this gives: setoid -g cfgUserAdmin -i 1 -o
// cfgUserAdminPrivilege "0x200". The quotes keep an empty value, or one with spaces, visible as a
// single argument. Nothing is escaped, so a table value must not contain a double quote itself.
std::string setoid(const Case &c, bool test) {
  std::string line = test ? "setoid -c -g " : "setoid -g ";
  line += c.group;
  if (c.index != 0) line += " -i " + std::to_string(c.index);
  return line + " -o " + c.object + " \"" + c.value + "\"";
}

TEST(ValueKinds, BadValuesAreRefusedByNumberAndTheCardKeepsItsValue) {
  emutest::TempCard card("korva3");
  for (const Case &c : kBad) {
    const Target t = find(c.group, c.object);
    // Read afresh for each row, so the check does not depend on what a new card is seeded with.
    const std::string before = card.object(t.group, t.object, c.index);
    // Starting at -1, which is neither 0 nor 4, makes a call that never sets the status fail the
    // check below.
    int fw = -1;
    // The return value and fw answer different questions: a refused value still returns 0 here,
    // and only fw carries the refusal.
    ASSERT_EQ(card->objectSet(t.group, t.object, c.index, c.value, fw), 0) << label(c);
    EXPECT_EQ(fw, 4) << label(c);
    EXPECT_EQ(card.object(t.group, t.object, c.index), before) << label(c);
  }
}

TEST(ValueKinds, BadValuesAreRefusedByNameAlsoWhenOnlyTested) {
  emutest::TempCard card("korva4");
  for (const Case &c : kBad) {
    const Target t = find(c.group, c.object);
    const std::string before = card.object(t.group, t.object, c.index);
    // The "-c" form goes first and the real one second. The value is compared once after both, so
    // a change made by either shows up.
    for (bool test : {true, false}) {
      emutest::Exchange e = card.run(setoid(c, test));
      // As with objectSet, the exchange itself succeeds with status 0 and the refusal arrives in
      // code.
      ASSERT_EQ(e.status, 0) << label(c);
      EXPECT_EQ(e.code, 1) << label(c) << ": " << e.reply;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(e.reply.rfind("ERROR: ", 0), 0u) << e.reply;
      EXPECT_NE(e.reply.find(c.reason), std::string::npos) << label(c) << ": " << e.reply;
      // The reply must quote the value exactly as sent; for an empty value that means a bare pair
      // of quotes.
      EXPECT_NE(e.reply.find("\"" + c.value + "\""), std::string::npos) << label(c) << ": " << e.reply;
    }
    EXPECT_EQ(card.object(t.group, t.object, c.index), before) << label(c);
  }
}

// One platform takes each route: korva3 is set by number and korva4 by name. The read-back goes by
// number for both.
TEST(ValueKinds, GoodValuesAreTakenByNumberAndByName) {
  for (const char *platform : {"korva3", "korva4"}) {
    emutest::TempCard card(platform);
    // The conversion to std::string makes this compare text; comparing two char pointers would
    // compare addresses.
    const bool named = std::string(platform) == "korva4";
    for (const Case &c : kGood) {
      ZEP_TRACE_ROW(kGood, c);
      const Target t = find(c.group, c.object);
      if (named) {
        emutest::Exchange e = card.run(setoid(c, false));
        EXPECT_EQ(e.code, 0) << platform << " " << label(c) << ": " << e.reply;
      } else {
        int fw = -1;
        ASSERT_EQ(card->objectSet(t.group, t.object, c.index, c.value, fw), 0);
        EXPECT_EQ(fw, 0) << platform << " " << label(c);
      }
      EXPECT_EQ(card.object(t.group, t.object, c.index), c.value) << platform << " " << label(c);
    }
  }
}

// Tries five common rates on every platform and expects status 0 exactly for those serialRates
// lists, and 4 for the rest. This ties the card's check to the list instead of repeating the list
// here.
TEST(ValueKinds, SerialPortsRunAtTheRatesOfTheirPlatform) {
  const Target baud = find("cfgSerial", "cfgSerialBaudRate");
  for (const zep::emu::PlatformProfile &platform : zep::emu::platformProfiles()) {
    emutest::TempCard card(std::string(platform.name).c_str());
    const auto rates = config::serialRates(platform);
    // An empty list must stop the test, because rates.back() below is undefined on an empty
    // container.
    ASSERT_FALSE(rates.empty());
    for (std::uint32_t rate : {9600u, 19200u, 38400u, 57600u, 115200u}) {
      const bool offered = std::find(rates.begin(), rates.end(), rate) != rates.end();
      int fw = -1;
      ASSERT_EQ(card->objectSet(baud.group, baud.object, 0, std::to_string(rate), fw), 0);
      EXPECT_EQ(fw, offered ? 0 : 4) << platform.name << " " << rate;
    }
    // The newer cards' consoles reach 115200; the first ones stop below it.
    const bool fast = (platform.bit & (zep::emu::kPeloO | zep::emu::kPelo)) == 0;
    // Taking the last entry as the top rate holds only while serialRates lists its rates in
    // ascending order.
    EXPECT_EQ(rates.back() == 115200u, fast) << platform.name;
  }
}

// Every value a new card holds, seeded or derived, passes the card's own
// check, on every platform: a backup of a new card restores onto it.
TEST(ValueKinds, EverythingTheCardHoldsPassesItsOwnCheck) {
  for (const zep::emu::PlatformProfile &platform : zep::emu::platformProfiles()) {
    emutest::TempCard card(std::string(platform.name).c_str());
    // Counts the held values that were checked, so that loops which skip everything cannot pass
    // unnoticed.
    int checked = 0;
    for (const config::Group &group : config::groups()) {
      // A group without an index is visited once, with index 0. An indexed one starts at 1, so an
      // indexMax of 4 gives 1, 2, 3 and 4.
      for (int index = group.indexMax > 0 ? 1 : 0; index <= group.indexMax; ++index) {
        for (const config::Object &object : group.objects) {
          if (object.kind != config::kProperty || object.name.empty()) continue;
          const std::string seeded = config::defaultValue(group, object, index, platform);
          // valueProblem gives its complaint as text, and empty text means the value is accepted.
          EXPECT_EQ(config::valueProblem(group, object, seeded, platform), "")
              << platform.name << " " << object.name << "[" << index << "] seeded \"" << seeded << "\"";
          // Secrets have their seeded value checked above, but are not read back from the card and
          // do not add to the count.
          if (config::isSecret(group, object)) continue;
          const std::string held = card.object(group.id, object.id, index);
          EXPECT_EQ(config::valueProblem(group, object, held, platform), "")
              << platform.name << " " << object.name << "[" << index << "] holds \"" << held << "\"";
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 500) << platform.name;
  }
}

}  // namespace
