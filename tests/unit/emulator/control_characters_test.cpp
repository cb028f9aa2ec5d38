// SPDX-License-Identifier: Apache-2.0
// The card takes no control character in a configuration value, by number
// (objectSet) or by name ("setoid"), and says so with the status of a value
// that does not fit; the bytes around the control range pass.
#include <gtest/gtest.h>

#include <string>

#include "card_fixture.h"
#include "support/row_trace.h"

namespace {

// cfgSerialConsoleCommand: text of up to 95 characters.
constexpr int kGroup = 14, kObject = 8;

struct Case {
  std::string value;
  bool taken;
};

std::string shown(const std::string &value) {
  std::string out;
  for (unsigned char c : value) out += (c < 0x20 || c >= 0x7f) ? "\\x" + std::to_string(c) : std::string(1, c);
  return out;
}

const Case kCases[] = {
    {"x\n[cfgUserAdmin]\ncfgUserAdminPrivilege=0x1ff", false},
    {"on\rcfgSerialTelnetEnable=1", false},
    {std::string("a\0b", 3), false},
    {"\x1f", false},
    {"tab\there", false},
    {"del\x7f", false},
    {"\x20~ plain [text]; a=b #", true},
    {"caf\xc3\xa9", true},  // UTF-8 bytes lie above the control range
    {"\xc2\x9b"
     "2J",
     false},  // CSI as a C1 control in UTF-8
    {"\xc2\x9d"
     "0;t\xc2\x9c",
     false},  // OSC ... ST
    {"\xc2\x80", false},
    {"nbsp\xc2\xa0 \xc3\x9b", true},  // the first character after C1; 0x9b after another lead
};

TEST(ControlCharacters, RefusedByNumber) {
  emutest::TempCard card;
  const std::string before = card.object(kGroup, kObject);
  for (const Case &c : kCases) {
    ZEP_TRACE_ROW(kCases, c);
    int fw = -1;
    ASSERT_EQ(card->objectSet(kGroup, kObject, 0, c.value, fw), 0) << shown(c.value);
    EXPECT_EQ(fw, c.taken ? 0 : 4) << shown(c.value);
    EXPECT_EQ(card.object(kGroup, kObject), c.taken ? c.value : before) << shown(c.value);
    if (c.taken) {
      ASSERT_EQ(card->objectSet(kGroup, kObject, 0, before, fw), 0);
    }
  }
}

TEST(ControlCharacters, RefusedByNameAlsoWhenOnlyTested) {
  emutest::TempCard card("korva4");
  const std::string before = card.object(kGroup, kObject);
  for (const Case &c : kCases) {
    ZEP_TRACE_ROW(kCases, c);
    for (const char *test : {"", "-c "}) {
      emutest::Exchange e =
          card.run(std::string("setoid ") + test + "-g cfgSerial -o cfgSerialConsoleCommand \"" + c.value + "\"");
      ASSERT_EQ(e.status, 0) << shown(c.value);
      EXPECT_EQ(e.code, c.taken ? 0 : 1) << shown(c.value) << " " << e.reply;
      if (!c.taken) {
        EXPECT_NE(e.reply.find("control character"), std::string::npos) << e.reply;
      }
    }
    EXPECT_EQ(card.object(kGroup, kObject), c.taken ? c.value : before) << shown(c.value);
    int fw = -1;
    ASSERT_EQ(card->objectSet(kGroup, kObject, 0, before, fw), 0);
  }
}

}  // namespace

// The names the host hands the card land in ifcZepManagedNodeOs objects.
TEST(ControlCharacters, RefusedInHostNames) {
  emutest::TempCard card;
  constexpr int kNodeGroup = 17, kHostname = 2;
  ASSERT_EQ(card->setHostParameter(zep::emu::HostParameter::kHostname, "node-1"), 0);
  for (const Case &c : kCases) {
    ZEP_TRACE_ROW(kCases, c);
    EXPECT_EQ(card->setHostParameter(zep::emu::HostParameter::kHostname, c.value) == 0, c.taken) << shown(c.value);
    EXPECT_EQ(card.object(kNodeGroup, kHostname), c.taken ? c.value : "node-1") << shown(c.value);
    ASSERT_EQ(card->setHostParameter(zep::emu::HostParameter::kHostname, "node-1"), 0);
  }
}
